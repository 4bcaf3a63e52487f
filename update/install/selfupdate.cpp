#include "update/install/selfupdate.h"

#include "update/archive/unpack.h"
#include "update/crypto/crc.h"
#include "update/install/entry_update.h"
#include "update/net/download.h"
#include "update/net/resume_record.h"
#include "update/net/transfers.h"
#include "update/report/pass_reporter.h"
#include "update/verify/archive_hashes.h"
#include "util/errors.h"
#include "util/runfile.h"
#include "util/text.h"

#include "util/temp_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace orvane {

namespace {

// The folder as the script names it: no trailing "/", except the root keeps its own.
QString FolderWithoutSlash(QString dir) {
    while (dir.size() > 1 && dir.endsWith(u'/'))
        dir.chop(1);
    return dir;
}

// A line break would add commands to the script, a double quote would end its quoted paths early.
bool BreaksScript(const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == u'"')
            return true;
    }
    return false;
}

// However the check ends, the game may be started again; not once a stop request cut it short.
class BusyWhileChecking final {
    Q_DISABLE_COPY_MOVE(BusyWhileChecking)

public:
    explicit BusyWhileChecking(PassReporter& reporter) : reporter_(reporter) { reporter_.busy(true); }
    ~BusyWhileChecking() {
        if (armed_)
            reporter_.busy(false);
    }
    void disarm() { armed_ = false; }

private:
    PassReporter& reporter_;
    bool armed_ = true;
};

} // namespace

QByteArray UpdateBatText(const QString& exeDir, const QString& name, bool withNewFile) {
    // the folder as the command interpreter names it: backslashes on Windows
    const QString dir = QDir::toNativeSeparators(FolderWithoutSlash(exeDir));
    QStringList lines{QStringLiteral("@echo off"), QStringLiteral("taskkill /IM %1 /F").arg(name),
                      QStringLiteral("ping 127.0.0.1 -n 1 > nul")};
    if (withNewFile) {
        lines << QStringLiteral("del \"%1\\updates.lst\"").arg(dir)
              << QStringLiteral("del \"%1\\%2\"").arg(dir, name)
              << QStringLiteral("rename %1.New %1").arg(name);
    }
    lines << QStringLiteral("start %1").arg(name) << QStringLiteral("del \"Update.bat\"");
    QByteArray text;
    for (const QString& line : lines) {
        // a name the runner would read as another would delete nothing, keep the old launcher and
        // start it, which fetches the new one again at every start
        const std::optional<QByteArray> bytes = ScriptBytes(line);
        if (!bytes)
            throw Error(QCoreApplication::translate("SelfUpdate",
                                                    "The launcher's folder cannot be named in a script: %1")
                            .arg(exeDir));
        text += *bytes + "\r\n";
    }
    return text;
}

void WriteUpdateBat(const QString& exeDir, const QString& name) {
    if (!IsPlainFileName(name))
        throw Error(QCoreApplication::translate("SelfUpdate", "Not a plain file name: %1").arg(name));
    if (BreaksScript(exeDir))
        throw Error(
            QCoreApplication::translate("SelfUpdate", "The launcher's folder cannot be named in a script: %1")
                .arg(exeDir));
    const QString dir = FolderWithoutSlash(exeDir);
    const QString base = dir.endsWith(u'/') ? dir : dir + u'/';
    const QString path = base + QString::fromUtf16(UpdateScriptName);
    const bool withNewFile = QFileInfo(base + name + QStringLiteral(".New")).isFile();

    QSaveFile file(path);
    const QByteArray text = UpdateBatText(dir, name, withNewFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        throw IoError(QCoreApplication::translate("SelfUpdate", "Unable to write %1: %2")
                          .arg(path, file.errorString()));
}

namespace {

// Runs a check of the delivered launcher; a refusal names the launcher it was for.
template <typename Check> bool CheckedDelivery(const SelfEntry& entry, Check check) {
    try {
        return check();
    } catch (const Error& error) {
        throw Error(QCoreApplication::translate("SelfUpdate", "The update of %1 was refused: %2")
                        .arg(entry.name, error.message()));
    }
}

// Fetches the launcher's archive to `archive` as a pass fetches archives: retried, continued after a
// cut, from a mirror when the update folder fails, its signed SHA-256 computed as it arrives. False on a
// stop request (a partial download stays to be continued); raises when it cannot be had.
bool FetchSelfArchive(const SelfEntry& entry, const SelfUpdateContext& context, const QString& archive,
                      const ArchiveHashCheck& hashCheck, DownloadDigest& digest) {
    DownloadProgress progress(context.reporter, entry.size);
    std::vector<TransferRequest> requests;
    requests.push_back({context.archivePath.isEmpty() ? entry.archivePath() : context.archivePath,
                        [archive] { return archive; }, hashCheck.bound(ArchiveBound(entry.size)),
                        entry.size});
    if (entry.hashes)
        requests.back().chunk = [&digest](qint64 offset, const char* data, qsizetype length) {
            digest.piece(offset, data, length);
        };
    TransferQueue transfer(std::move(requests),
                           MirrorList(context.archiveBases, context.transfers.serverHealth),
                           context.transfers, context.userAgent, context.stop,
                           [&progress](qint64 bytes) { progress.add(bytes); });
    const TransferOutcome outcome = transfer.take(0);
    for (const TransferAttempt& attempt : outcome.attempts)
        context.reporter.request(attempt.url, attempt.httpStatus, attempt.bytes);
    if (context.stop.load())
        return false;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    // ended any other way than by the window's stop: a failure, whether or not it says why
    if (!outcome.complete())
        throw Error(
            QCoreApplication::translate("SelfUpdate", "The update of %1 could not be downloaded: %2")
                .arg(entry.name, outcome.cause.isEmpty()
                                     ? QCoreApplication::translate("SelfUpdate", "the download ended early")
                                     : outcome.cause));
    return true;
}

// Checks the archive, unpacks the new launcher beside the old one and puts it in place as
// `<name>.New` once its checksums match the entry. False on a stop request.
bool StageNewLauncher(const SelfEntry& entry, const SelfUpdateContext& context, const QString& archive,
                      const ArchiveHashCheck& hashCheck, DownloadDigest& digest) {
    const TempFileGuard archiveGone(archive);
    const TempFileGuard recordGone(ResumeRecordPath(archive));
    if (!CheckedDelivery(entry, [&] { return hashCheck.checkArchiveFile(archive, context.stop, &digest); }))
        return false;
    // A launcher other than the one the list names would be swapped in, found different at the next
    // start, and fetched and restarted again without end.
    const QString delivered = context.exeDir + entry.deliveredName();
    const QString staged = delivered + QStringLiteral(".utmp");
    RemoveRaw(staged);
    TempFileGuard stagedGuard(staged);
    // the item may be named in any letter case; it is staged under the name the restart script expects
    const UnpackedFile unpacked =
        UnpackSingleItem(archive, entry.deliveredName(), entry.hashes ? entry.hashes->fileSize : std::nullopt,
                         staged, &context.stop);
    if (CrcText(unpacked.crc) != entry.crc)
        throw Error(QCoreApplication::translate(
                        "SelfUpdate", "%1 has %2 bytes with checksum %3, but checksum %4 is expected")
                        .arg(entry.deliveredName())
                        .arg(unpacked.size)
                        .arg(CrcText(unpacked.crc))
                        .arg(entry.crc));
    if (!CheckedDelivery(entry, [&] { return hashCheck.checkFile(staged, context.stop); }))
        return false;
    stagedGuard.renameTo(delivered);
    return true;
}

} // namespace

SelfUpdateOutcome RunSelfUpdate(const SelfEntry& entry, const SelfUpdateContext& context) {
    if (entry.fieldCount < 3)
        throw Error(entry.problem);
    if (!IsPlainFileName(entry.name))
        return SelfUpdateOutcome::Ignored;
    // Only this launcher is ever replaced: any other name would make the script end and start another
    // program.
    if (entry.name != context.launcherName) {
        context.reporter.note(QStringLiteral("The self entry names %1, not this launcher (%2): ignored")
                                  .arg(entry.name, context.launcherName));
        return SelfUpdateOutcome::Ignored;
    }
    if (!entry.usable())
        throw Error(entry.problem);
    RequireHashes(entry.hashes, entry.hashesProblem, context.hashesRequired);

    BusyWhileChecking busy(context.reporter);
    context.reporter.fileProgress(0, entry.size);
    if (LocalCrcText(context.exeDir + entry.name) == entry.crc)
        return SelfUpdateOutcome::Current;

    context.reporter.selfUpdateStarted();
    const QString archive = context.exeDir + entry.name + QStringLiteral(".utmp");
    const ArchiveHashCheck hashCheck(entry.hashes);
    DownloadDigest digest(entry.hashes ? entry.hashes->archiveSize : -1);
    if (!FetchSelfArchive(entry, context, archive, hashCheck, digest) ||
        !StageNewLauncher(entry, context, archive, hashCheck, digest)) {
        busy.disarm();
        return SelfUpdateOutcome::Stopped;
    }
    WriteUpdateBat(context.exeDir, entry.name);
    RunFile(context.exeDir + QString::fromUtf16(UpdateScriptName), context.scriptRunner);
    return SelfUpdateOutcome::Restarting;
}

} // namespace orvane
