/*
 * Decides whether an update manifest may be used and remembers what was accepted.
 * VerifyManifestBytes runs on the raw download, VerifyManifest on the parsed result with the
 * signer the first one returned, and RecordRelease last, once both have passed. The checks read
 * floors kept for the state folder, the game folder and the update address, and RecordRelease
 * raises those same floors, so one accepted release limits what the next may be. A failed check
 * throws ManifestRefused with one text for the player and one for the log. With no configured keys
 * these three steps do nothing.
 */
#include "update/manifest/manifest_trust.h"

#include "update/crypto/sha256.h"
#include "update/manifest/key_floor.h"
#include "update/manifest/release_floor.h"
#include "update/manifest/release_serials.h"
#include "util/errors.h"

#include <QCoreApplication>

#include <algorithm>
#include <exception>

namespace orvane {

QString SignatureProblem(const Manifest& manifest, const std::vector<PublicKey>& keys) {
    return SignatureProblem(manifest.signature, keys);
}

// Returns the first problem found, or an empty text. A good signature does not end the loop: with
// keys A and B known, a valid line by A followed by a bad line by B is still refused, while a line
// by an unknown key next to a valid one by A passes.
QString SignatureProblem(const SignatureBlock& block, const std::vector<PublicKey>& keys) {
    if (!block.present || block.signatures.empty())
        return QCoreApplication::translate("ManifestTrust", "it carries no signature");
    if (!block.problem.isEmpty())
        return QCoreApplication::translate("ManifestTrust", "content after the signature lines: %1")
            .arg(block.problem);
    bool verified = false;
    // Key ids collected here are reported only when no known key signed; otherwise unknown lines
    // have no effect.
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

namespace {

ReleaseFloors FloorsOf(const ManifestTrust& trust) {
    return ReleaseFloors(trust.stateDir, trust.gameDir, trust.updatesUrl);
}

// An address or game folder that once took a signed release takes no unsigned list after it. A launcher
// with keys refuses those anyway; the floor makes the refusal name the pin, and keeps it when the keys
// change.
void RequireSignatureWhenPinned(const SignatureBlock& block, const std::vector<ReleaseFloor>& floors) {
    // One signed floor is enough to pin, whichever place it was read from. Only the presence of a
    // signature block is tested here; whether it verifies is left to the signature checks.
    const auto pin = std::find_if(floors.begin(), floors.end(),
                                  [](const ReleaseFloor& floor) { return floor.signedRelease; });
    if (pin == floors.end() || block.present)
        return;
    throw ManifestRefused(
        NotSignedText(),
        QCoreApplication::translate("ManifestTrust",
                                    "it carries no signature, and signed release %1 was accepted before")
            .arg(pin->serial));
}

// Each floor has to admit the release, so the strictest one decides. With a floor at serial 7 and
// digest A, serial 8 passes, 7 passes only with digest A, and 6 is refused as lower. The serial is
// dereferenced unchecked, so the caller must have made sure there is one.
void RequireAboveFloors(const Manifest& manifest, const std::vector<ReleaseFloor>& floors) {
    const qint64 serial = *manifest.release.serial;
    const QByteArray digest = Sha256::of(manifest.signature.signedMessage).toHex();
    for (const ReleaseFloor& floor : floors) {
        if (floor.admits(serial, digest))
            continue;
        if (serial < floor.serial)
            throw ManifestRefused(
                OlderText(), QCoreApplication::translate("ManifestTrust",
                                                         "its serial %1 is lower than %2, accepted before")
                                 .arg(serial)
                                 .arg(floor.serial));
        // admits() has failed and the serial is not lower, so it is equal and the signed bytes
        // differ.
        throw ManifestRefused(
            OlderText(), QCoreApplication::translate("ManifestTrust",
                                                     "its serial %1 was accepted before with other content")
                             .arg(serial));
    }
}

KeyListFloors KeyFloorsOf(const ManifestTrust& trust) {
    return KeyListFloors(trust.stateDir, trust.gameDir, trust.updatesUrl);
}

} // namespace

// Reads the key list floors again on each call; code that already holds them passes them to the
// two-argument overload instead.
std::vector<PublicKey> TrustedRoots(const ManifestTrust& trust) {
    return TrustedRoots(trust.keys, KeyFloorsOf(trust).current());
}

std::optional<ManifestSigner> VerifyManifestBytes(const QByteArray& bytes, const ManifestTrust& trust,
                                                  const KeyListFetch& fetchKeyList, const QDateTime& now) {
    if (trust.keys.empty())
        return std::nullopt;
    const SignatureBlock block = ReadSignatureBlock(bytes);
    // Comes before CheckSignatures, so an unsigned list at a pinned address is refused with the
    // pinned serial in the message and before fetchKeyList is handed on.
    RequireSignatureWhenPinned(block, FloorsOf(trust).current());
    // Read once and used for both the roots and the check, so that the two work from the same
    // floors.
    const std::vector<KeyListFloor> keyFloors = KeyFloorsOf(trust).current();
    const std::vector<PublicKey> roots = TrustedRoots(trust.keys, keyFloors);
    SignatureCheck check = CheckSignatures(block, roots, keyFloors, fetchKeyList, now);
    if (!check.problem.isEmpty())
        throw ManifestRefused(check.detail, check.problem);
    ManifestSigner signer{check.keyId, std::move(check.keyList), {}};
    // check.keyList was moved into signer, so the lookups go through signer from here on. Neither
    // result is tested: an accepted check must name a key that is in its key list or, without a
    // list, among the roots. Leaving just that one key in signer.keys makes VerifyManifest hold
    // the parsed manifest to the same signer.
    if (signer.keyList)
        signer.keys.push_back(signer.keyList->list.find(signer.keyId)->key);
    else
        signer.keys.push_back(*std::find_if(
            roots.begin(), roots.end(), [&](const PublicKey& root) { return root.id() == signer.keyId; }));
    return signer;
}

// The signature is checked before any [release] field is used, since those fields mean something
// only once a known key vouches for them. The floors are read once and serve both the pin and the
// serial check.
void VerifyManifest(const Manifest& manifest, const ManifestTrust& trust, const QDateTime& now,
                    const ManifestSigner* signer) {
    if (trust.keys.empty())
        return;
    const std::vector<ReleaseFloor> floors = FloorsOf(trust).current();
    RequireSignatureWhenPinned(manifest.signature, floors);
    if (const QString problem =
            SignatureProblem(manifest.signature, signer ? signer->keys : TrustedRoots(trust));
        !problem.isEmpty())
        throw ManifestRefused(NotSignedText(), problem);
    const ManifestRelease& release = manifest.release;
    if (!release.problem.isEmpty())
        throw ManifestRefused(NotSignedText(),
                              QCoreApplication::translate("ManifestTrust", "its [release] cannot be read: %1")
                                  .arg(release.problem));
    // Has to stay ahead of RequireAboveFloors, which dereferences the serial.
    if (release.format != 1 || !release.serial)
        throw ManifestRefused(NotSignedText(),
                              QCoreApplication::translate(
                                  "ManifestTrust", "its [release] names no format 1 list with a serial"));
    RequireAboveFloors(manifest, floors);
    // A list without an expiry never runs out. One that expires at 12:00:00 is still taken at
    // 13:00:00 and refused from the next moment on.
    if (release.expires && release.expires->addSecs(ExpirySkewSeconds) < now)
        throw ManifestRefused(ExpiredText(), QCoreApplication::translate("ManifestTrust", "it expired at %1")
                                                 .arg(ManifestTimeText(*release.expires)));
}

// Call this only after VerifyManifest has passed: the floor is written as signed without another
// check, and ReleaseFloors::raise tests only whether a record differs, not whether it is lower.
void RecordRelease(const Manifest& manifest, const ManifestTrust& trust, const ManifestSigner* signer) {
    if (trust.keys.empty() || !manifest.release.serial)
        return;
    const qint64 serial = *manifest.release.serial;
    // With an empty state folder the record path would begin at the file system root, so that
    // record is left out.
    if (!trust.stateDir.isEmpty())
        ReleaseSerials(trust.stateDir).accept(trust.updatesUrl, serial);
    // both records are tried: one that cannot be written does not keep the other from rising
    std::exception_ptr failure;
    try {
        FloorsOf(trust).raise({serial, Sha256::of(manifest.signature.signedMessage).toHex(), true});
    } catch (const IoError&) {
        failure = std::current_exception();
    }
    // A manifest signed directly by a root key brings no key list and leaves the key list floors
    // as they are.
    if (signer && signer->keyList) {
        const KeyListFloors places = KeyFloorsOf(trust);
        const std::vector<KeyListFloor> floors = places.current();
        places.raise(NextKeyListFloor(*signer->keyList, floors, TrustedRoots(trust.keys, floors)));
    }
    // The saved error is raised only now, after the key list floors had their turn.
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace orvane
