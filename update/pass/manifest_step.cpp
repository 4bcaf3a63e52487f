#include "update/pass/manifest_step.h"

#include "update/manifest/kept_manifest.h"
#include "update/manifest/key_list.h"
#include "update/manifest/manifest_trust.h"
#include "update/manifest/release_floor.h"
#include "update/manifest/release_serials.h"
#include "update/manifest/small_file.h"
#include "update/net/mirror_list.h"
#include "update/net/resume_record.h"
#include "update/report/pass_reporter.h"
#include "util/errors.h"
#include "util/replace_file.h"
#include "util/temp_file.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>

#include <algorithm>
#include <chrono>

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
    return {config.updateKeys, config.stateDir, config.updatesUrl, config.gameDir};
}

// Whether a downloaded manifest may be used; the refusal's detail and reason when not.
std::optional<ManifestRefused> Refusal(const PassContext& context, const Manifest& manifest,
                                       const ManifestSigner* signer) {
    try {
        VerifyManifest(manifest, TrustOf(context.config), QDateTime::currentDateTimeUtc(), signer);
    } catch (const ManifestRefused& refused) {
        context.log(QStringLiteral("manifest: refused: %1: %2").arg(refused.detail(), refused.message()));
        return refused;
    }
    return std::nullopt;
}

// Whether the bytes of a downloaded manifest carry a signature that may be trusted, judged before they are
// parsed: a list nobody signed costs no more than reading it. `signer` says by whom when they do.
std::optional<ManifestRefused> BytesRefusal(const PassContext& context, const QByteArray& bytes,
                                            const KeyListFetch& fetchKeyList,
                                            std::optional<ManifestSigner>& signer) {
    try {
        signer = VerifyManifestBytes(bytes, TrustOf(context.config), fetchKeyList,
                                     QDateTime::currentDateTimeUtc());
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
void Accept(const PassContext& context, const Manifest& manifest, const ManifestSigner* signer) {
    const SessionConfig& config = context.config;
    if (signer && signer->keyList)
        context.log(
            QStringLiteral("manifest: signature by key %1 of key list %2 (root key %3) verified, release %4")
                .arg(QString::fromLatin1(signer->keyId))
                .arg(signer->keyList->list.serial)
                .arg(QString::fromLatin1(signer->keyList->rootId))
                .arg(*manifest.release.serial));
    else if (context.hashesRequired())
        context.log(QStringLiteral("manifest: signature verified, release %1").arg(*manifest.release.serial));
    try {
        RecordRelease(manifest, TrustOf(config), signer);
        if (!context.hashesRequired() && !config.stateDir.isEmpty() && manifest.release.serial)
            UnsignedSerials(config).accept(config.updatesUrl, *manifest.release.serial);
    } catch (const IoError& error) {
        // the other place's floor still stands; the next accepted release writes this one again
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
    std::optional<qint64> highest;
    if (context.hashesRequired())
        highest = ReleaseFloors(config.stateDir, config.gameDir, config.updatesUrl).highestSerial();
    else if (!config.stateDir.isEmpty())
        highest = UnsignedSerials(config).highest(config.updatesUrl);
    return highest && *manifest.release.serial < *highest ? MirrorRelease::Older : MirrorRelease::Current;
}

QByteArray ReadDownload(const QString& download) {
    QFile file(download);
    if (!file.open(QIODevice::ReadOnly))
        throw IoError(QStringLiteral("Cannot read %1: %2").arg(download, file.errorString()));
    // the transfer bounded the file to ManifestMaxBytes; nothing longer is read, and no buffer of the
    // bound is made for a smaller file
    return file.read(std::min<qint64>(file.size(), ManifestMaxBytes));
}

// No source gave a list that may be used: the status and detail lines say why.
void ReportNoManifest(const PassContext& context, const std::optional<ManifestRefused>& refused,
                      const QString& failure) {
    if (refused) {
        context.reporter.status(ManifestRefusedText(), true);
        context.reporter.detail(refused->detail(), true);
        return;
    }
    const QString cause =
        failure.isEmpty() ? QCoreApplication::translate("UpdateSession", "no mirror serves a current release")
                          : failure;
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

// One pass's download of the manifest: the update folder first, then the mirrors in order, each answer
// judged before the next source is asked. With a copy kept from the last run the request is conditional:
// a 304 makes the kept copy this run's download.
class ManifestFetch final {
public:
    explicit ManifestFetch(const PassContext& context)
        : context_(context), config_(context.config),
          path_(config_.gameDir + QString::fromLatin1(Manifest::FileName)),
          download_(path_ + QStringLiteral(".utmp")), downloaded_(download_),
          lastResort_(path_ + QStringLiteral(".mirror.utmp")), recordGone_(ResumeRecordPath(download_)),
          bounded_(BoundedConfig(context.config)) {
        if (!config_.stateDir.isEmpty()) {
            kept_.emplace(config_.stateDir, config_.updatesUrl);
            copy_ = kept_->load();
        }
    }

    std::optional<Manifest> run() {
        QStringList bases = ArchiveBases(config_.updatesUrl, config_.mirrors, {});
        while (!bases.isEmpty()) {
            const TransferOutcome outcome = fetch(bases);
            if (context_.stop.load())
                return std::nullopt;
            if (outcome.error)
                std::rethrow_exception(outcome.error);
            if (!outcome.complete()) {
                failure_ = outOfTime() ? deadlineCause() : CauseOf(outcome);
                break;
            }
            const QString from = bases[outcome.mirror];
            if (std::optional<Manifest> manifest = judge(outcome, from))
                return manifest;
            if (context_.stop.load())
                return std::nullopt;
            if (outcome.notModified) {
                forget(); // the kept copy may not be used: the whole list from the same sources
                continue;
            }
            if (from == config_.updatesUrl)
                break; // the update folder's own word stands: a mirror never overrules it
            bases.removeAll(from);
            if (Failed(outcome, config_.updatesUrl))
                bases.removeAll(config_.updatesUrl); // it failed already: not asked again
        }
        if (lastResortManifest_) {
            context_.log(QStringLiteral("manifest: only a mirror's list without a release serial answered"));
            return use(std::move(*lastResortManifest_), lastResort_,
                       lastResortSigner_ ? &*lastResortSigner_ : nullptr);
        }
        ReportNoManifest(context_, refused_, failure_);
        return std::nullopt;
    }

private:
    TransferOutcome fetch(const QStringList& bases) const {
        TransferRequest request{QString::fromLatin1(Manifest::FileName),
                                [download = download_] { return download; }, ManifestMaxBytes, 0};
        request.compressed = true;
        if (copy_)
            request.headers = copy_->validators.conditionalHeaders();
        // every source and attempt shares one bound, so that no mirror keeps the pass waiting for long
        const PassContext bounded{bounded_, context_.stop, context_.reporter};
        return bounded.fetchOne(std::move(request), bases, 100);
    }

    static SessionConfig BoundedConfig(const SessionConfig& config) {
        SessionConfig bounded = config;
        if (config.transfers.manifestDeadlineMs > 0)
            bounded.transfers.endsBy = std::chrono::steady_clock::now() +
                                       std::chrono::milliseconds(config.transfers.manifestDeadlineMs);
        return bounded;
    }

    bool outOfTime() const {
        return bounded_.transfers.endsBy && std::chrono::steady_clock::now() >= *bounded_.transfers.endsBy;
    }

    QString deadlineCause() const {
        const int seconds = (config_.transfers.manifestDeadlineMs + 999) / 1000;
        return QCoreApplication::translate("UpdateSession", "no source sent it within %1 s").arg(seconds);
    }

    // The answer from `from`: the manifest when it may be used; else it is recorded why not.
    std::optional<Manifest> judge(const TransferOutcome& outcome, const QString& from) {
        const bool kept = outcome.notModified && copy_;
        if (outcome.notModified && !copy_)
            throw Error(QStringLiteral("%1 answered 304 to a request without validators").arg(from));
        const QByteArray bytes = kept ? copy_->bytes : ReadDownload(download_);
        if (kept)
            ReplaceFileContent(download_, bytes, 0644); // the game folder's list is written fresh every run
        std::optional<ManifestSigner> signer;
        if (std::optional<ManifestRefused> refused = BytesRefusal(
                context_, bytes, [this, &from] { return fetchKeyList(from); }, signer)) {
            refused_ = std::move(refused);
            return std::nullopt;
        }
        const ManifestSigner* signedBy = signer ? &*signer : nullptr;
        Manifest manifest = Manifest::parse(bytes);
        const MirrorRelease release =
            from == config_.updatesUrl ? MirrorRelease::Current : Compare(context_, manifest);
        if (release == MirrorRelease::Current) {
            refused_ = Refusal(context_, manifest, signedBy);
            if (!refused_) {
                if (kept)
                    context_.log(QStringLiteral("manifest: not modified, the kept copy is used"));
                else if (from == config_.updatesUrl)
                    keep(bytes, outcome);
                return use(std::move(manifest), downloaded_, signedBy);
            }
        } else if (release == MirrorRelease::Older) {
            context_.log(QStringLiteral("manifest: %1 serves release %2, older than one accepted before")
                             .arg(from)
                             .arg(*manifest.release.serial));
        } else if (!lastResortManifest_ && !Refusal(context_, manifest, signedBy)) {
            RenameReplacing(QFile::decodeName(downloaded_.path()), QFile::decodeName(lastResort_.path()));
            lastResortManifest_ = std::move(manifest);
            lastResortSigner_ = std::move(signer);
        }
        return std::nullopt;
    }

    // The key list beside the manifest at `from`, for a manifest no root key signed: one small request,
    // bounded like the manifest's and within its deadline. Raises Error with the cause when it fails.
    QByteArray fetchKeyList(const QString& from) const {
        const QString download =
            config_.gameDir + QString::fromLatin1(KeyList::FileName) + QStringLiteral(".utmp");
        const TempFileGuard guard(download);
        const TempFileGuard record(ResumeRecordPath(download));
        TransferRequest request{QString::fromLatin1(KeyList::FileName), [download] { return download; },
                                KeyList::MaxBytes, 0};
        const PassContext bounded{bounded_, context_.stop, context_.reporter};
        const TransferOutcome outcome = bounded.fetchOne(std::move(request), {from}, 100);
        if (outcome.error)
            std::rethrow_exception(outcome.error);
        if (!outcome.complete())
            throw Error(outOfTime() ? deadlineCause() : CauseOf(outcome));
        const std::optional<QByteArray> bytes = ReadSmallRegularFile(download, KeyList::MaxBytes);
        if (!bytes)
            throw Error(QStringLiteral("Cannot read %1").arg(download));
        return *bytes;
    }

    Manifest use(Manifest manifest, TempFileGuard& file, const ManifestSigner* signer) {
        Accept(context_, manifest, signer);
        file.renameTo(path_);
        context_.reporter.status(QString(), false);
        context_.reporter.detail(QString(), false);
        return manifest;
    }

    // The update folder's list is kept for the next run's conditional request; a copy that cannot be
    // written only costs that run the whole list.
    void keep(const QByteArray& bytes, const TransferOutcome& outcome) const {
        if (!kept_)
            return;
        try {
            kept_->keep(bytes, outcome.etag, outcome.lastModified);
        } catch (const IoError& error) {
            context_.log(QStringLiteral("manifest: the copy could not be kept: %1").arg(error.message()));
            kept_->forget();
        }
    }
    void forget() {
        kept_->forget();
        copy_.reset();
    }

    const PassContext& context_;
    const SessionConfig& config_;
    const QString path_;
    const QString download_;
    TempFileGuard downloaded_;
    TempFileGuard lastResort_;
    const TempFileGuard recordGone_;
    const SessionConfig bounded_; // the session's, with the manifest's deadline on its transfers
    std::optional<KeptManifest> kept_;
    std::optional<KeptManifest::Copy> copy_;
    std::optional<ManifestRefused> refused_;
    QString failure_;                            // why the last fetch failed
    std::optional<Manifest> lastResortManifest_; // a mirror's list without a serial, kept at lastResort_
    std::optional<ManifestSigner> lastResortSigner_;
};

} // namespace

std::optional<Manifest> FetchTrustedManifest(const PassContext& context) {
    return ManifestFetch(context).run();
}

} // namespace orvane
