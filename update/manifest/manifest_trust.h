#pragma once

#include "update/crypto/ed25519.h"
#include "update/manifest/manifest.h"
#include "util/errors.h"

#include <QDateTime>
#include <QString>

#include <vector>

namespace orvane {

// A downloaded manifest that must not be used. `detail` tells the player why in a line; the message
// (what the log records) names the check that failed.
class ManifestRefused : public Error {
public:
    ManifestRefused(const QString& detail, const QString& reason) : Error(reason), detail_(detail) {}
    const QString& detail() const { return detail_; }

private:
    QString detail_;
};

// What a launcher trusts an update folder's manifest by.
struct ManifestTrust {
    std::vector<PublicKey> keys; // the build's keys; none: manifests are used unsigned
    QString stateDir;            // where the floor of each update folder is kept
    QString updatesUrl;
    QString gameDir = {}; // the game folder, which keeps a floor of its own; empty: none
};

// How far a clock may be behind the publisher's before an expired list is taken for a current one.
inline constexpr qint64 ExpirySkewSeconds = 3600;

// With keys: raises ManifestRefused unless the manifest carries a signature line by one of them that
// verifies (lines of unknown keys are passed over, a bad one by a known key refuses), nothing but
// signature lines after "[signature]", format 1 with a release every floor admits (ReleaseFloors: the
// state folder's for the update address, the game folder's; a serial above each, or equal with the same
// signed bytes), and no expiry more than an hour before `now`. Without keys it does nothing.
void VerifyManifest(const Manifest& manifest, const ManifestTrust& trust, const QDateTime& now);

// With keys: raises ManifestRefused unless the manifest's bytes, as downloaded and before they are
// parsed, carry a signature by one of them (the signature checks of VerifyManifest alone), so that an
// unsigned list costs no more than reading and hashing it. Without keys it does nothing.
void VerifyManifestBytes(const QByteArray& bytes, const ManifestTrust& trust);

// Once a manifest passed VerifyManifest: raises the floors to its release (and keeps its serial where
// earlier launchers look). Raises IoError when a record cannot be written. Without keys it does nothing.
void RecordRelease(const Manifest& manifest, const ManifestTrust& trust);

// The signature checks alone: which one failed, or an empty text when one of `keys` signed `manifest`.
QString SignatureProblem(const Manifest& manifest, const std::vector<PublicKey>& keys);
QString SignatureProblem(const SignatureBlock& block, const std::vector<PublicKey>& keys);

} // namespace orvane
