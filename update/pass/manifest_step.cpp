#include "update/pass/manifest_step.h"

#include "update/manifest/manifest_trust.h"
#include "update/net/mirror_list.h"
#include "update/net/resume_record.h"
#include "update/report/pass_reporter.h"
#include "util/errors.h"
#include "util/temp_file.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>

namespace orvane {

namespace {

// the status texts; the English ones are kept word for word
QString ManifestMissingText() {
    return QCoreApplication::translate("UpdateSession", "ERROR: LST file not found");
}
QString ManifestRefusedText() {
    return QCoreApplication::translate("UpdateSession", "ERROR: the update list was refused");
}

// The manifest is trusted only as this run downloaded it: fetched beside updates.lst, read from memory,
// and only then put in place of the name.
constexpr qint64 ManifestBound = qint64(16) << 20;

// Whether a downloaded manifest may be used. A refused one is reported and nothing in it is used; the
// last one that passed stays in place.
bool Trusted(const PassContext& context, const Manifest& manifest) {
    const SessionConfig& config = context.config;
    const ManifestTrust trust{config.updateKeys, config.stateDir, config.updatesUrl};
    try {
        VerifyManifest(manifest, trust, QDateTime::currentDateTimeUtc());
    } catch (const ManifestRefused& refused) {
        context.log(QStringLiteral("manifest: refused: %1: %2").arg(refused.detail(), refused.message()));
        context.reporter.status(ManifestRefusedText(), true);
        context.reporter.detail(refused.detail(), true);
        return false;
    }
    if (context.hashesRequired())
        context.log(QStringLiteral("manifest: signature verified, release %1").arg(*manifest.release.serial));
    try {
        RecordRelease(manifest, trust);
    } catch (const IoError& error) {
        context.reporter.note(
            QStringLiteral("The release number could not be recorded: %1").arg(error.message()));
    }
    return true;
}

} // namespace

std::optional<Manifest> FetchTrustedManifest(const PassContext& context) {
    const SessionConfig& config = context.config;
    const QString path = config.gameDir + QString::fromLatin1(Manifest::FileName);
    const QString download = path + QStringLiteral(".utmp");
    TempFileGuard downloaded(download);
    const TempFileGuard recordGone(ResumeRecordPath(download));
    const TransferOutcome outcome = context.fetchOne(
        {QString::fromLatin1(Manifest::FileName), [download] { return download; }, ManifestBound, 0},
        ArchiveBases(config.updatesUrl, config.mirrors, {}), 100);
    if (context.stop.load())
        return std::nullopt;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    if (!outcome.complete()) {
        context.log(QStringLiteral("manifest: not fetched: %1").arg(CauseOf(outcome)));
        context.reporter.status(ManifestMissingText(), true);
        context.reporter.detail(
            QCoreApplication::translate("UpdateSession", "The update list could not be fetched: %1")
                .arg(CauseOf(outcome)),
            true);
        return std::nullopt;
    }
    QFile file(download);
    if (!file.open(QIODevice::ReadOnly))
        throw IoError(QStringLiteral("Cannot read %1: %2").arg(download, file.errorString()));
    Manifest manifest = Manifest::parse(file.readAll());
    file.close();
    if (!Trusted(context, manifest))
        return std::nullopt;
    downloaded.renameTo(path);
    context.reporter.status(QString(), false);
    context.reporter.detail(QString(), false);
    return manifest;
}

} // namespace orvane
