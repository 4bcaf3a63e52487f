#include "update/manifest/manifest_trust.h"

#include "update/manifest/release_serials.h"
#include "util/errors.h"

#include <QCoreApplication>

#include <algorithm>

namespace orvane {

namespace {

QString NotSignedText() {
    return QCoreApplication::translate("ManifestTrust", "The update list is not signed by this server");
}

QString OlderText() {
    return QCoreApplication::translate("ManifestTrust",
                                       "The update list is older than one already installed");
}

QString ExpiredText() {
    return QCoreApplication::translate("ManifestTrust", "The update list has expired");
}

} // namespace

QString SignatureProblem(const Manifest& manifest, const std::vector<PublicKey>& keys) {
    const SignatureBlock& block = manifest.signature;
    if (!block.present || block.signatures.empty())
        return QCoreApplication::translate("ManifestTrust", "it carries no signature");
    if (!block.problem.isEmpty())
        return QCoreApplication::translate("ManifestTrust", "content after the signature lines: %1")
            .arg(block.problem);
    bool verified = false;
    QStringList unknown;
    for (const ManifestSignature& signature : block.signatures) {
        const auto key = std::find_if(keys.begin(), keys.end(),
                                      [&](const PublicKey& k) { return k.id() == signature.keyId; });
        if (key == keys.end()) {
            unknown << QString::fromLatin1(signature.keyId);
            continue;
        }
        if (!key->verifies(block.signedMessage, signature.signature))
            return QCoreApplication::translate("ManifestTrust",
                                               "the signature by key %1 does not match the list")
                .arg(QString::fromLatin1(signature.keyId));
        verified = true;
    }
    if (!verified)
        return QCoreApplication::translate("ManifestTrust", "it is signed only by unknown keys (%1)")
            .arg(unknown.join(QStringLiteral(", ")));
    return {};
}

void VerifyManifest(const Manifest& manifest, const ManifestTrust& trust, const QDateTime& now) {
    if (trust.keys.empty())
        return;
    if (const QString problem = SignatureProblem(manifest, trust.keys); !problem.isEmpty())
        throw ManifestRefused(NotSignedText(), problem);
    const ManifestRelease& release = manifest.release;
    if (!release.problem.isEmpty())
        throw ManifestRefused(NotSignedText(),
                              QCoreApplication::translate("ManifestTrust", "its [release] cannot be read: %1")
                                  .arg(release.problem));
    if (release.format != 1 || !release.serial)
        throw ManifestRefused(NotSignedText(),
                              QCoreApplication::translate(
                                  "ManifestTrust", "its [release] names no format 1 list with a serial"));
    const ReleaseSerials serials(trust.stateDir);
    if (const std::optional<qint64> highest =
            trust.stateDir.isEmpty() ? std::nullopt : serials.highest(trust.updatesUrl);
        highest && *release.serial < *highest)
        throw ManifestRefused(
            OlderText(),
            QCoreApplication::translate("ManifestTrust", "its serial %1 is lower than %2, accepted before")
                .arg(*release.serial)
                .arg(*highest));
    if (release.expires && release.expires->addSecs(ExpirySkewSeconds) < now)
        throw ManifestRefused(ExpiredText(), QCoreApplication::translate("ManifestTrust", "it expired at %1")
                                                 .arg(ManifestTimeText(*release.expires)));
}

void RecordRelease(const Manifest& manifest, const ManifestTrust& trust) {
    if (trust.keys.empty() || trust.stateDir.isEmpty() || !manifest.release.serial)
        return;
    ReleaseSerials(trust.stateDir).accept(trust.updatesUrl, *manifest.release.serial);
}

} // namespace orvane
