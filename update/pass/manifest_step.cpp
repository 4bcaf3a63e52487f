#include "update/pass/manifest_step.h"

#include "update/manifest/manifest_trust.h"
#include "update/manifest/release_serials.h"
#include "update/net/mirror_list.h"
#include "update/net/resume_record.h"
#include "update/report/pass_reporter.h"
#include "util/errors.h"
#include "util/temp_file.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>

#include <algorithm>

namespace orvane {

namespace {

// the status texts; the English ones are kept word for word
QString ManifestMissingText() {
    return QCoreApplication::translate("UpdateSession", "ERROR: LST file not found");
}
QString ManifestRefusedText() {
    return QCoreApplication::translate("UpdateSession", "ERROR: the update list was refused");
}

ManifestTrust TrustOf(const SessionConfig& config) {
    return {config.updateKeys, config.stateDir, config.updatesUrl};
}

// Whether a downloaded manifest may be used; the refusal's detail and reason when not.
std::optional<ManifestRefused> Refusal(const PassContext& context, const Manifest& manifest) {
    try {
        VerifyManifest(manifest, TrustOf(context.config), QDateTime::currentDateTimeUtc());
    } catch (const ManifestRefused& refused) {
        context.log(QStringLiteral("manifest: refused: %1: %2").arg(refused.detail(), refused.message()));
        return refused;
    }
    return std::nullopt;
}

// The serials of unsigned lists, kept apart: they only keep mirrors from handing an older list, and never
// raise the bar a signed list must clear.
ReleaseSerials UnsignedSerials(const SessionConfig& config) {
    return ReleaseSerials(config.stateDir + QStringLiteral("/unsigned"));
}

// The manifest passed: its release is recorded as seen from the update folder (unsigned ones too, so
// that no mirror hands an older one later).
void Accept(const PassContext& context, const Manifest& manifest) {
    const SessionConfig& config = context.config;
    if (context.hashesRequired())
        context.log(QStringLiteral("manifest: signature verified, release %1").arg(*manifest.release.serial));
    try {
        RecordRelease(manifest, TrustOf(config));
        if (!context.hashesRequired() && !config.stateDir.isEmpty() && manifest.release.serial)
            UnsignedSerials(config).accept(config.updatesUrl, *manifest.release.serial);
    } catch (const IoError& error) {
        context.reporter.note(
            QStringLiteral("The release number could not be recorded: %1").arg(error.message()));
    }
}

// How a mirror's manifest compares with the releases this launcher accepted from the update folder.
enum class MirrorRelease {
    Current, // at least as new as the highest seen (or none was seen)
    Older,   // a lagging mirror: it would put the player back on an old release
    Unknown, // no serial to tell: used only when no other source answers
};

MirrorRelease Compare(const PassContext& context, const Manifest& manifest) {
    if (!manifest.release.serial)
        return MirrorRelease::Unknown;
    const SessionConfig& config = context.config;
    const std::optional<qint64> highest = config.stateDir.isEmpty() ? std::nullopt
                                          : context.hashesRequired()
                                              ? ReleaseSerials(config.stateDir).highest(config.updatesUrl)
                                              : UnsignedSerials(config).highest(config.updatesUrl);
    return highest && *manifest.release.serial < *highest ? MirrorRelease::Older : MirrorRelease::Current;
}

Manifest ReadDownload(const QString& download) {
    QFile file(download);
    if (!file.open(QIODevice::ReadOnly))
        throw IoError(QStringLiteral("Cannot read %1: %2").arg(download, file.errorString()));
    // the transfer bounded the file to ManifestMaxBytes; nothing longer is read
    return Manifest::parse(file.read(ManifestMaxBytes));
}

// What the sources said, for the status line when none gave a list that may be used.
struct Sources {
    std::optional<ManifestRefused> refused;
    QString cause;                      // why the last fetch failed
    std::optional<Manifest> lastResort; // a mirror's list without a serial, kept at `lastResortPath`
};

// No source gave a list that may be used: the status and detail lines say why.
void ReportNoManifest(const PassContext& context, const Sources& sources) {
    if (sources.refused) {
        context.reporter.status(ManifestRefusedText(), true);
        context.reporter.detail(sources.refused->detail(), true);
        return;
    }
    const QString cause =
        sources.cause.isEmpty()
            ? QCoreApplication::translate("UpdateSession", "no mirror serves a current release")
            : sources.cause;
    context.log(QStringLiteral("manifest: not fetched: %1").arg(cause));
    context.reporter.status(ManifestMissingText(), true);
    context.reporter.detail(
        QCoreApplication::translate("UpdateSession", "The update list could not be fetched: %1").arg(cause),
        true);
}

// Whether the transfer asked `base` and had no good answer from it.
bool Failed(const TransferOutcome& outcome, const QString& base) {
    return std::any_of(outcome.attempts.begin(), outcome.attempts.end(),
                       [&base](const TransferAttempt& attempt) { return attempt.url.startsWith(base); });
}

} // namespace

std::optional<Manifest> FetchTrustedManifest(const PassContext& context) {
    const SessionConfig& config = context.config;
    const QString path = config.gameDir + QString::fromLatin1(Manifest::FileName);
    const QString download = path + QStringLiteral(".utmp");
    const QString lastResortPath = path + QStringLiteral(".mirror.utmp");
    TempFileGuard downloaded(download);
    TempFileGuard lastResort(lastResortPath);
    const TempFileGuard recordGone(ResumeRecordPath(download));
    // the update folder is asked first; a mirror only when it fails, and only for a release not older
    QStringList bases = ArchiveBases(config.updatesUrl, config.mirrors, {});
    Sources sources;
    while (!bases.isEmpty()) {
        const TransferOutcome outcome = context.fetchOne(
            {QString::fromLatin1(Manifest::FileName), [download] { return download; }, ManifestMaxBytes, 0},
            bases, 100);
        if (context.stop.load())
            return std::nullopt;
        if (outcome.error)
            std::rethrow_exception(outcome.error);
        if (!outcome.complete()) {
            sources.cause = CauseOf(outcome);
            break;
        }
        const QString from = bases[outcome.mirror];
        Manifest manifest = ReadDownload(download);
        const MirrorRelease release =
            from == config.updatesUrl ? MirrorRelease::Current : Compare(context, manifest);
        if (release == MirrorRelease::Current) {
            sources.refused = Refusal(context, manifest);
            if (!sources.refused) {
                Accept(context, manifest);
                downloaded.renameTo(path);
                context.reporter.status(QString(), false);
                context.reporter.detail(QString(), false);
                return manifest;
            }
        } else if (release == MirrorRelease::Older) {
            context.log(QStringLiteral("manifest: %1 serves release %2, older than one accepted before")
                            .arg(from)
                            .arg(*manifest.release.serial));
        } else if (!sources.lastResort && !Refusal(context, manifest)) {
            if (::rename(downloaded.path().constData(), lastResort.path().constData()) != 0)
                throw IoError::fromErrno(lastResortPath, errno);
            sources.lastResort = std::move(manifest);
        }
        if (from == config.updatesUrl)
            break; // the update folder's own word stands: a mirror never overrules it
        bases.removeAll(from);
        if (Failed(outcome, config.updatesUrl))
            bases.removeAll(config.updatesUrl); // it failed already: not asked again
    }
    if (sources.lastResort) {
        context.log(QStringLiteral("manifest: only a mirror's list without a release serial answered"));
        Accept(context, *sources.lastResort);
        lastResort.renameTo(path);
        context.reporter.status(QString(), false);
        context.reporter.detail(QString(), false);
        return sources.lastResort;
    }
    ReportNoManifest(context, sources);
    return std::nullopt;
}

} // namespace orvane
