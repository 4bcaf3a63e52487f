#pragma once

#include "update/crypto/ed25519.h"
#include "update/manifest/key_trust.h"
#include "update/manifest/manifest.h"
#include "util/errors.h"

#include <QDateTime>
#include <QString>

#include <optional>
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
    std::vector<PublicKey>
        keys;         // the root keys (the build's and updater.ini's); none: manifests are used unsigned
    QString stateDir; // where the floors of each update folder are kept
    QString updatesUrl;
    QString gameDir = {}; // the game folder, which keeps floors of its own; empty: none
};

// How far a clock may be behind the publisher's before an expired list is taken for a current one.
inline constexpr qint64 ExpirySkewSeconds = 3600;

// Who signed a manifest whose bytes passed VerifyManifestBytes.
struct ManifestSigner {
    QByteArray keyId;
    std::optional<TrustedKeyList> keyList; // none: a root key signed the manifest itself
    std::vector<PublicKey> keys;           // the one key the parsed manifest must be signed by
};

// With keys: raises ManifestRefused unless the manifest's bytes, as downloaded and before they are
// parsed, carry a signature that verifies by a root key (the configured ones and those announced since),
// or by a signing key of the key list `fetchKeyList` brings (CheckSignatures), and unless the update
// folder was pinned without one. An unsigned list costs no more than reading it and fetches nothing.
// Without keys it does nothing and returns none.
std::optional<ManifestSigner> VerifyManifestBytes(const QByteArray& bytes, const ManifestTrust& trust,
                                                  const KeyListFetch& fetchKeyList, const QDateTime& now);

// With keys: raises ManifestRefused unless the manifest carries a signature line by one of `signers`
// (those of VerifyManifestBytes; by default the root keys) that verifies (lines of unknown keys are
// passed over, a bad one by a known key refuses), nothing but signature lines after "[signature]",
// format 1 with a release every floor admits (ReleaseFloors: the state folder's for the update address,
// the game folder's; a serial above each, or equal with the same signed bytes), and no expiry more than
// an hour before `now`. Without keys it does nothing.
void VerifyManifest(const Manifest& manifest, const ManifestTrust& trust, const QDateTime& now,
                    const ManifestSigner* signer = nullptr);

// Once a manifest passed VerifyManifest: raises the floors to its release (and keeps its serial where
// earlier launchers look), and the key list floors to the key list its signer came from. Raises IoError
// when a record cannot be written. Without keys it does nothing.
void RecordRelease(const Manifest& manifest, const ManifestTrust& trust,
                   const ManifestSigner* signer = nullptr);

// The root keys of `trust`: its keys and the successors announced to its update folder.
std::vector<PublicKey> TrustedRoots(const ManifestTrust& trust);

// The signature checks alone: which one failed, or an empty text when one of `keys` signed `manifest`.
QString SignatureProblem(const Manifest& manifest, const std::vector<PublicKey>& keys);
QString SignatureProblem(const SignatureBlock& block, const std::vector<PublicKey>& keys);

} // namespace orvane
