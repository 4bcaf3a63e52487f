#include "update/pass/update_session.h"

#include "game/hosts.h"
#include "update/crypto/crc.h"
#include "update/install/entry_update.h"
#include "update/install/selfupdate.h"
#include "update/install/withdrawn_files.h"
#include "update/manifest/manifest_trust.h"
#include "update/net/mirror_list.h"
#include "update/net/resume_record.h"
#include "update/net/transfers.h"
#include "update/patch/patch_entry.h"
#include "update/report/pass_reporter.h"
#include "update/verify/archive_hashes.h"
#include "update/verify/checksums_ahead.h"
#include "util/errors.h"
#include "util/paths.h"
#include "util/run_log.h"
#include "util/temp_file.h"
#include "util/thread_name.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <QCoreApplication>

#include <algorithm>
#include <climits>
#include <exception>

namespace orvane {

namespace {

// the status texts; the English ones are kept word for word
QString ManifestMissingText() {
    return QCoreApplication::translate("UpdateSession", "ERROR: LST file not found");
}
QString AllUpdatedText() {
    return QCoreApplication::translate("UpdateSession", "All the files have been updated");
}
QString ManifestRefusedText() {
    return QCoreApplication::translate("UpdateSession", "ERROR: the update list was refused");
}

QString ErrorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QCoreApplication::translate("UpdateSession", "unknown error");
    }
}

// Why a transfer that was not stopped by the window did not complete. A request the transfer thread left
// without an outcome counts as failed: only the window's stop ends a pass early without a word.
QString CauseOf(const TransferOutcome& outcome) {
    if (!outcome.cause.isEmpty())
        return outcome.cause;
    return QCoreApplication::translate("UpdateSession", "the download ended before it was complete");
}

// The manifest is trusted only as this run downloaded it: fetched beside updates.lst, read from memory,
// and only then put in place of the name.
constexpr qint64 ManifestBound = qint64(16) << 20;

} // namespace

// One pass on its own thread. Everything it tells the window is queued to the window's thread and
// emitted there as a signal of the session; it never waits for the window.
class UpdateSession::Worker final : public PassReporter {
    Q_DISABLE_COPY_MOVE(Worker)

public:
    Worker(UpdateSession& session, const SessionConfig& config, std::shared_ptr<std::atomic<bool>> stop,
           std::optional<Manifest> manifest)
        : session_(session), config_(config), stopFlag_(std::move(stop)), stop_(*stopFlag_),
          manifest_(std::move(manifest)) {}

    void run(PassKind kind) {
        result_.kind = kind;
        log(kind == PassKind::Launch ? QStringLiteral("launch pass: begins")
                                     : QStringLiteral("full check: begins"));
        try {
            if (kind == PassKind::Launch)
                launchPass();
            else
                fullCheck();
        } catch (...) {
            result_.error = ErrorText(std::current_exception());
            // however the pass ended, the game can be started and a full check asked for
            busy(false);
        }
        result_.stopped = stop_.load();
        logResult();
        session_.queueReport({[result = result_, manifest = manifest_](UpdateSession& session) {
                                  session.onWorkerFinished(result, manifest);
                              },
                              true});
    }

    // Runs `report` on the window's thread, in order with every other report; a report still queued
    // when the window asked for the stop is dropped there.
    template <typename Deliver> void post(Deliver deliver) {
        session_.queueReport({std::move(deliver), false});
    }

    // PassReporter
    void status(const QString& text, bool error) override {
        post([text, error](UpdateSession& session) { Q_EMIT session.statusChanged(text, error); });
    }
    void detail(const QString& text, bool error) override {
        post([text, error](UpdateSession& session) { Q_EMIT session.detailChanged(text, error); });
    }
    void busy(bool busy) override {
        post([busy](UpdateSession& session) { Q_EMIT session.busyChanged(busy); });
    }
    void fileProgress(qint64 done, qint64 total) override {
        post([done, total](UpdateSession& session) { Q_EMIT session.fileProgress(done, total); });
    }
    void totalProgress(qint64 done, qint64 total) override {
        post([done, total](UpdateSession& session) { Q_EMIT session.totalProgress(done, total); });
    }
    void selfUpdateStarted() override {
        post([](UpdateSession& session) { Q_EMIT session.selfUpdateStarted(); });
    }
    void note(const QString& text) override {
        log(QStringLiteral("note: ") + text);
        result_.notes.append(text);
    }
    void request(const QString& url, long httpStatus, qint64 bytes) override {
        if (config_.log != nullptr)
            config_.log->request(url, int(httpStatus), bytes);
    }

    void log(const QString& line) const {
        if (config_.log != nullptr)
            config_.log->write(line);
    }

private:
    void logResult() const {
        const QString pass =
            result_.kind == PassKind::Launch ? QStringLiteral("launch pass") : QStringLiteral("full check");
        for (const FailedEntry& failure : result_.failures)
            log(QStringLiteral("%1: %2 could not be updated: %3").arg(pass, failure.name, failure.reason));
        if (!result_.error.isEmpty())
            log(QStringLiteral("%1: ended by an error: %2").arg(pass, result_.error));
        log(QStringLiteral("%1: ends%2, %3 failed")
                .arg(pass, result_.stopped ? QStringLiteral(" (stopped)") : QString())
                .arg(result_.failures.size()));
    }

    void launchPass() {
        const bool fetched = fetchManifest();
        if (stop_.load())
            return; // the window is closing: no further step
        busy(false);
        if (!fetched)
            return;
        if (manifest_->self) {
            const SelfUpdateContext self{config_.gameDir,
                                         archiveBases(),
                                         config_.transfers,
                                         config_.userAgent,
                                         config_.launcherName,
                                         config_.scriptRunner,
                                         stop_,
                                         *this,
                                         !config_.updateKeys.empty()};
            if (RunSelfUpdate(*manifest_->self, self) == SelfUpdateOutcome::Stopped)
                return;
        }
        // also after a restart script was started: the launcher runs until the script ends it
        deleteWithdrawnFiles();
        updateEntries(manifest_->entries(EntryList::Startup));
    }

    void fullCheck() {
        status(QString(), false);
        // a check after a failed launch pass asks for the manifest again
        if (!manifest_ && !fetchManifest())
            return;
        if (stop_.load())
            return;
        if (manifest_->misc.modifiesHosts())
            redirectHosts();
        if (stop_.load())
            return;
        deleteWithdrawnFiles();
        updateEntries(manifest_->entries(EntryList::FullCheck));
    }

    // Files the release no longer publishes go while they are as it last published them.
    void deleteWithdrawnFiles() {
        if (manifest_->removed.empty())
            return;
        const WithdrawnOutcome outcome =
            DeleteWithdrawnFiles(*manifest_, config_.gameDir, config_.launcherName, stop_);
        for (const QString& path : outcome.deleted)
            log(QStringLiteral("%1: deleted, no longer published").arg(path));
        for (const QString& kept : outcome.kept)
            log(QStringLiteral("no longer published, kept: %1").arg(kept));
    }

    // A player without the right to change the hosts file still gets the game's files; the record says
    // which lines an administrator can add instead.
    void redirectHosts() {
        try {
            ModifyHosts(manifest_->misc.serverAddress(), config_.hostsFile);
        } catch (const IoError& error) {
            note(QStringLiteral("The login names could not be pointed at %1 (%2); an administrator can add "
                                "these lines to %3: %4")
                     .arg(manifest_->misc.serverAddress(), error.message(), config_.hostsFile,
                          RedirectionLines(manifest_->misc.serverAddress()).join(QStringLiteral(" / "))));
            hostsRefused_ = true;
        }
    }

    // Downloads updates.lst from the update folder, else from the mirrors, and reads it; false, with the
    // status and the cause shown, when none gave it.
    bool fetchManifest() {
        const QString path = config_.gameDir + QString::fromLatin1(Manifest::FileName);
        const QString download = path + QStringLiteral(".utmp");
        TempFileGuard downloaded(download);
        const TempFileGuard recordGone(ResumeRecordPath(download));
        const TransferOutcome outcome = fetchOne(
            {QString::fromLatin1(Manifest::FileName), [download] { return download; }, ManifestBound, 0},
            ArchiveBases(config_.updatesUrl, config_.mirrors, {}), 100);
        if (stop_.load())
            return false;
        if (outcome.error)
            std::rethrow_exception(outcome.error);
        if (!outcome.complete()) {
            log(QStringLiteral("manifest: not fetched: %1").arg(CauseOf(outcome)));
            status(ManifestMissingText(), true);
            detail(QCoreApplication::translate("UpdateSession", "The update list could not be fetched: %1")
                       .arg(CauseOf(outcome)),
                   true);
            return false;
        }
        QFile file(download);
        if (!file.open(QIODevice::ReadOnly))
            throw IoError(QStringLiteral("Cannot read %1: %2").arg(download, file.errorString()));
        Manifest manifest = Manifest::parse(file.readAll());
        file.close();
        if (!trusted(manifest))
            return false;
        manifest_ = std::move(manifest);
        downloaded.renameTo(path);
        status(QString(), false);
        detail(QString(), false);
        return true;
    }

    // Whether a downloaded manifest may be used: with the build's keys it must be signed by one, not older
    // than the last accepted from the update folder, and not expired. A refused one is reported and
    // nothing in it is used; the last one that passed stays in place.
    bool trusted(const Manifest& manifest) {
        const ManifestTrust trust{config_.updateKeys, config_.stateDir, config_.updatesUrl};
        try {
            VerifyManifest(manifest, trust, QDateTime::currentDateTimeUtc());
        } catch (const ManifestRefused& refused) {
            log(QStringLiteral("manifest: refused: %1: %2").arg(refused.detail(), refused.message()));
            status(ManifestRefusedText(), true);
            detail(refused.detail(), true);
            return false;
        }
        if (!config_.updateKeys.empty())
            log(QStringLiteral("manifest: signature verified, release %1").arg(*manifest.release.serial));
        try {
            RecordRelease(manifest, trust);
        } catch (const IoError& error) {
            note(QStringLiteral("The release number could not be recorded: %1").arg(error.message()));
        }
        return true;
    }

    // Checks every entry's file, then fetches those that differ. The total gauge runs over the files
    // while they are checked, then over the bytes of the entries that need work.
    void updateEntries(const std::vector<FileEntry>& entries) {
        busy(true);
        std::vector<std::size_t> needWork;
        std::vector<std::pair<std::size_t, FailedEntry>> failures;
        const auto fail = [&](std::size_t index) {
            const FileEntry& entry = entries[index];
            failures.emplace_back(index, FailedEntry{entry.path.isEmpty() ? entry.key() : entry.fileName(),
                                                     ErrorText(std::current_exception())});
        };
        checkEntries(entries, needWork, fail);

        qint64 needBytes = 0;
        for (const std::size_t index : needWork)
            needBytes += entries[index].size;
        qint64 doneBytes = 0;
        totalProgress(0, needBytes);
        log(QStringLiteral("checked %1 files, %2 need their archive (%3 bytes)")
                .arg(entries.size())
                .arg(needWork.size())
                .arg(needBytes));
        if (!needWork.empty() && !stop_.load()) {
            // a file whose version a patch was made from is rebuilt from the patch instead
            const std::vector<std::optional<PatchEntry>> patches = choosePatches(entries, needWork);
            qint64 downloadBytes = 0;
            for (std::size_t k = 0; k < needWork.size(); ++k)
                downloadBytes += patches[k]                    ? patches[k]->size
                                 : entries[needWork[k]].hashes ? entries[needWork[k]].hashes->archiveSize
                                                               : entries[needWork[k]].size;
            // the archives arrive ahead on the transfer thread; each is unpacked and checked here, in
            // manifest order
            DownloadProgress progress(*this, downloadBytes);
            // an archive with signed hashes is hashed on the transfer thread as it arrives
            std::vector<std::unique_ptr<DownloadDigest>> digests(needWork.size());
            for (std::size_t k = 0; k < needWork.size(); ++k) {
                if (!patches[k] && entries[needWork[k]].hashes)
                    digests[k] = std::make_unique<DownloadDigest>(entries[needWork[k]].hashes->archiveSize);
            }
            TransferQueue transfers(archiveRequests(entries, needWork, patches, digests),
                                    MirrorList(archiveBases()), config_.transfers, config_.userAgent, stop_,
                                    [&progress](qint64 bytes) { progress.add(bytes); });
            for (std::size_t k = 0; k < needWork.size() && !stop_.load(); ++k) {
                const std::size_t index = needWork[k];
                try {
                    const bool done = patches[k]
                                          ? updateFromPatch(entries[index], *patches[k], transfers, k)
                                          : updateEntry(entries[index], transfers, k, digests[k].get());
                    if (!done)
                        break;
                    log(QStringLiteral("%1 %2: updated").arg(entries[index].key(), entries[index].path));
                } catch (...) {
                    if (stop_.load())
                        break;
                    fail(index);
                }
                doneBytes += entries[index].size;
                totalProgress(doneBytes, needBytes);
            }
        }
        std::sort(failures.begin(), failures.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& [index, failure] : failures)
            result_.failures.append(std::move(failure));
        finishPass(needBytes);
    }

    // Where archives come from: the update folder, then the mirrors updater.ini names, then those the
    // manifest publishes in [mirrors].
    QStringList archiveBases() const {
        return ArchiveBases(config_.updatesUrl, config_.mirrors,
                            manifest_ ? manifest_->mirrors : QStringList());
    }

    // For each entry that needs work, the patch that rebuilds it from the version on disk, if any: only
    // files with patches in the manifest are hashed for it.
    std::vector<std::optional<PatchEntry>> choosePatches(const std::vector<FileEntry>& entries,
                                                         const std::vector<std::size_t>& needWork) {
        std::vector<std::optional<PatchEntry>> chosen(needWork.size());
        if (!manifest_ || manifest_->patches.empty())
            return chosen;
        for (std::size_t k = 0; k < needWork.size() && !stop_.load(); ++k) {
            const FileEntry& entry = entries[needWork[k]];
            const std::vector<PatchEntry> patches = manifest_->patchesFor(entry.key());
            if (!patches.empty())
                chosen[k] = PatchForLocalFile(
                    entry, patches, FindCaseInsensitive(JoinPath(config_.gameDir, entry.path)), stop_);
        }
        return chosen;
    }

    // What the transfer thread fetches: for each entry that needs work, in order, its patch or its
    // archive.
    std::vector<TransferRequest>
    archiveRequests(const std::vector<FileEntry>& entries, const std::vector<std::size_t>& needWork,
                    const std::vector<std::optional<PatchEntry>>& patches,
                    const std::vector<std::unique_ptr<DownloadDigest>>& digests) const {
        std::vector<TransferRequest> requests;
        requests.reserve(needWork.size());
        for (std::size_t k = 0; k < needWork.size(); ++k) {
            const FileEntry& entry = entries[needWork[k]];
            if (const std::optional<PatchEntry>& patch = patches[k]) {
                requests.push_back({patch->path,
                                    [&entry, gameDir = config_.gameDir] {
                                        return PrepareEntryFiles(entry, gameDir).target + PatchDownloadSuffix;
                                    },
                                    patch->size, patch->size});
                continue;
            }
            TransferRequest request{
                entry.archivePath(),
                [&entry, gameDir = config_.gameDir] { return PrepareEntryFiles(entry, gameDir).archive; },
                ArchiveLimit(entry), entry.size};
            if (DownloadDigest* digest = digests[k].get()) {
                request.chunk = [digest](qint64 offset, const char* data, qsizetype length) {
                    digest->piece(offset, data, length);
                };
            }
            requests.push_back(std::move(request));
        }
        return requests;
    }

    // Takes request `k`, the patch of `entry`, and rebuilds its file from it. A patch that cannot be had,
    // or that does not give the signed file, leaves the old file as it was, and the entry's archive is
    // fetched instead. False on a stop.
    bool updateFromPatch(const FileEntry& entry, const PatchEntry& patch, TransferQueue& transfers,
                         std::size_t k) {
        status(entry.fileName() + QStringLiteral(" ..."), false);
        const TransferOutcome outcome = transfers.take(k);
        for (const TransferAttempt& attempt : outcome.attempts)
            request(attempt.url, attempt.httpStatus, attempt.bytes);
        if (stop_.load())
            return false;
        const EntryFiles files = PrepareEntryFiles(entry, config_.gameDir);
        if (outcome.complete()) {
            try {
                if (!InstallFromPatch(entry, patch, files.target, outcome.destination, stop_))
                    return false;
                log(QStringLiteral("%1 %2: rebuilt from patch %3").arg(entry.key(), entry.path, patch.path));
                return true;
            } catch (const IoError&) {
                throw;
            } catch (const Error& error) {
                log(QStringLiteral("%1 %2: patch %3 refused: %4; the archive instead")
                        .arg(entry.key(), entry.path, patch.path, error.message()));
            }
        } else {
            log(QStringLiteral("%1 %2: patch %3 not fetched: %4; the archive instead")
                    .arg(entry.key(), entry.path, patch.path, CauseOf(outcome)));
        }
        for (const QString& working :
             {files.target + PatchDownloadSuffix, ResumeRecordPath(files.target + PatchDownloadSuffix)})
            QFile::remove(working);
        return fetchArchiveAlone(entry);
    }

    // The entry's archive on its own, fetched as the pass's archives are, then put in place.
    bool fetchArchiveAlone(const FileEntry& entry) {
        DownloadProgress progress(*this, entry.size);
        std::vector<TransferRequest> requests;
        requests.push_back(
            {entry.archivePath(),
             [&entry, gameDir = config_.gameDir] { return PrepareEntryFiles(entry, gameDir).archive; },
             ArchiveLimit(entry), entry.size});
        TransferQueue transfers(std::move(requests), MirrorList(archiveBases()), config_.transfers,
                                config_.userAgent, stop_, [&progress](qint64 bytes) { progress.add(bytes); });
        return updateEntry(entry, transfers, 0, nullptr);
    }

    // One file through a transfer queue of one request, with the retries, mirrors, resume rules, bounds
    // and causes of every other transfer; the file gauge runs to `gaugeTotal`.
    TransferOutcome fetchOne(TransferRequest file, const QStringList& bases, qint64 gaugeTotal) {
        DownloadProgress progress(*this, gaugeTotal);
        std::vector<TransferRequest> requests;
        requests.push_back(std::move(file));
        TransferQueue transfers(std::move(requests), MirrorList(bases), config_.transfers, config_.userAgent,
                                stop_, [&progress](qint64 bytes) { progress.add(bytes); });
        TransferOutcome outcome = transfers.take(0);
        for (const TransferAttempt& attempt : outcome.attempts)
            request(attempt.url, attempt.httpStatus, attempt.bytes);
        return outcome;
    }

    // Takes request `k`, the archive of `entry`, and puts its file in place. An archive that does not
    // give the entry's file is fetched again from another mirror while one is left. False on a stop;
    // raises with the reason when the entry cannot be brought up to date.
    bool updateEntry(const FileEntry& entry, TransferQueue& transfers, std::size_t k,
                     DownloadDigest* digest) {
        status(entry.fileName() + QStringLiteral(" ..."), false);
        for (;;) {
            const TransferOutcome outcome = transfers.take(k);
            for (const TransferAttempt& attempt : outcome.attempts)
                request(attempt.url, attempt.httpStatus, attempt.bytes);
            if (stop_.load())
                return false; // a partial download stays to be continued; nothing is unpacked
            if (outcome.error)
                std::rethrow_exception(outcome.error);
            if (!outcome.complete())
                throw Error(CauseOf(outcome));
            const EntryFiles files = EntryFilesOfArchive(outcome.destination);
            try {
                InstallEntry(entry, files, !config_.updateKeys.empty(), stop_, digest);
                return true;
            } catch (const IoError&) {
                throw;
            } catch (const Error& error) {
                if (stop_.load() || !transfers.again(k, outcome.mirror))
                    throw;
                log(QStringLiteral("%1 %2: %3; fetched again from another mirror")
                        .arg(entry.key(), entry.path, error.message()));
            }
        }
    }

    // Compares every usable entry's file with its checksum; the next entries' files are read and hashed on
    // other threads meanwhile. Appends the entries that differ to `needWork`.
    template <typename Fail>
    void checkEntries(const std::vector<FileEntry>& entries, std::vector<std::size_t>& needWork,
                      const Fail& fail) {
        const auto localFile = [this](const FileEntry& entry) {
            return FindCaseInsensitive(JoinPath(config_.gameDir, entry.path));
        };
        ChecksumsAhead ahead(qsizetype(entries.size()), [&](qsizetype index) {
            const FileEntry& entry = entries[std::size_t(index)];
            return entry.usable() ? localFile(entry) : QString();
        });
        const qlonglong count = qlonglong(entries.size());
        QElapsedTimer sinceDetail;
        for (std::size_t i = 0; i < entries.size() && !stop_.load(); ++i) {
            const FileEntry& entry = entries[i];
            if (!sinceDetail.isValid() || sinceDetail.elapsed() >= 100 || qlonglong(i + 1) == count) {
                detail(QCoreApplication::translate("UpdateSession", "Checking %1 of %2 files")
                           .arg(QLocale::c().toString(qlonglong(i + 1)), QLocale::c().toString(count)),
                       false);
                totalProgress(qint64(i + 1), count);
                sinceDetail.start();
            }
            try {
                if (!entry.usable())
                    throw Error(entry.problem);
                if (const QString reserved = ReservedPathProblem(entry.path, config_.launcherName);
                    !reserved.isEmpty())
                    throw Error(reserved);
                const QString file = localFile(entry);
                if (ahead.Checksum(qsizetype(i), file) == entry.crc) {
                    RemoveWorkingFiles(file); // a run killed after putting the file in place left them
                } else {
                    // an entry the signed rules refuse is never asked for
                    RequireHashes(entry.hashes, entry.hashesProblem, !config_.updateKeys.empty());
                    needWork.push_back(i);
                }
            } catch (...) {
                if (stop_.load())
                    break;
                fail(i);
            }
        }
    }

    void finishPass(qint64 totalBytes) {
        totalProgress(0, totalBytes);
        fileProgress(0, 0);
        busy(false);
        if (stop_.load())
            return;
        QString text = result_.kind == PassKind::Launch ? QString() : AllUpdatedText();
        // a pass that left a file behind says which, instead of claiming success
        const qsizetype failed = result_.failures.size();
        if (failed > 0)
            text = QCoreApplication::translate("UpdateSession", "ERROR: %1 could not be updated")
                       .arg(result_.failures.first().name);
        status(text, failed > 0);
        if (failed > 0) {
            const QString& reason = result_.failures.first().reason;
            detail(failed == 1
                       ? QCoreApplication::translate("UpdateSession", "1 file could not be updated: %1")
                             .arg(reason)
                       : QCoreApplication::translate("UpdateSession", "%n files could not be updated: %1",
                                                     nullptr, int(failed))
                             .arg(reason),
                   true);
        } else if (const qsizetype missing = result_.kind == PassKind::Launch ? MissingFullCheckFiles() : 0;
                   missing > 0) {
            detail(missing == 1
                       ? QCoreApplication::translate("UpdateSession",
                                                     "1 game file is missing: FULL CHECK downloads them")
                       : QCoreApplication::translate("UpdateSession",
                                                     "%n game files are missing: FULL CHECK downloads them",
                                                     nullptr, int(std::min<qsizetype>(missing, INT_MAX))),
                   false);
        } else if (hostsRefused_) {
            detail(QCoreApplication::translate(
                       "UpdateSession", "Up to date, but the login names could not be pointed at the server"),
                   true);
        } else {
            detail(QCoreApplication::translate("UpdateSession", "Up to date"), false);
        }
    }

    // Files of the full check that are not there at all: found by their names alone, no file is read.
    qsizetype MissingFullCheckFiles() const {
        qsizetype missing = 0;
        for (const FileEntry& entry : manifest_->entries(EntryList::FullCheck)) {
            // an entry whose checksum is "0" counts a missing file as current
            if (entry.usable() && entry.crc != QStringLiteral("0") &&
                !QFileInfo::exists(FindCaseInsensitive(JoinPath(config_.gameDir, entry.path))))
                ++missing;
        }
        return missing;
    }

    UpdateSession& session_;
    const SessionConfig& config_;
    const std::shared_ptr<std::atomic<bool>> stopFlag_;
    const std::atomic<bool>& stop_;
    std::optional<Manifest> manifest_;
    PassResult result_;
    bool hostsRefused_ = false;
};

UpdateSession::UpdateSession(SessionConfig config, QObject* parent)
    : QObject(parent), config_(std::move(config)), stop_(std::make_shared<std::atomic<bool>>(false)) {
    qRegisterMetaType<PassResult>();
}

UpdateSession::~UpdateSession() {
    stop();
    wait();
}

void UpdateSession::startLaunchPass() {
    if (launched_)
        return;
    launched_ = true;
    start(PassKind::Launch);
}

void UpdateSession::startFullCheck() {
    start(PassKind::FullCheck);
}

void UpdateSession::start(PassKind kind) {
    if (running_ || stop_->load())
        return;
    wait(); // the previous pass's thread has returned already; collect it
    running_ = true;
    thread_ = std::thread([this, kind, stop = stop_, manifest = manifest_] {
        NameThisThread("orvane-pass");
        Worker worker(*this, config_, stop, manifest);
        worker.run(kind);
    });
}

void UpdateSession::queueReport(Report report) {
    const std::lock_guard lock(reportsMutex_);
    reports_.push_back(std::move(report));
    if (!wakePending_) {
        wakePending_ = true;
        QMetaObject::invokeMethod(this, "deliverReports", Qt::QueuedConnection);
    }
}

void UpdateSession::deliverReports() {
    {
        const std::lock_guard lock(reportsMutex_);
        wakePending_ = false; // reports queued from here on wake this thread again, if not taken below
    }
    for (;;) {
        Report report;
        {
            const std::lock_guard lock(reportsMutex_);
            if (reports_.empty())
                return;
            report = std::move(reports_.front());
            reports_.pop_front();
        }
        if (report.evenWhenStopped || !stop_->load())
            report.deliver(*this);
    }
}

void UpdateSession::stop() {
    stop_->store(true);
}

void UpdateSession::wait() {
    if (thread_.joinable())
        thread_.join();
    running_ = false;
}

void UpdateSession::onWorkerFinished(const PassResult& result, const std::optional<Manifest>& fetched) {
    wait();
    running_ = false;
    if (fetched)
        manifest_ = fetched;
    if (!stop_->load())
        Q_EMIT passFinished(result);
}

} // namespace orvane
