/*
 * Decides whether a signature block may be trusted and what a launcher should remember afterwards.
 * TrustedRoots() extends the configured roots with successors announced in the floors.
 * CheckSignatures() tries the roots first and fetches the key list when no root signed the block;
 * TrustKeyList() must accept that list against roots and floors before one of its keys counts.
 * NextKeyListFloor() then builds the record from the accepted list, to be stored by the caller.
 * Refusals come back as a SignatureCheck with a problem text, not as exceptions.
 */
#include "update/manifest/key_trust.h"

#include "update/crypto/sha256.h"
#include "update/manifest/manifest.h"
#include "util/errors.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <variant>

namespace orvane {

namespace {

// How far a clock may be behind the publisher's before an expired key is taken for a current one.
constexpr qint64 SkewSeconds = 3600;

const PublicKey* FindKey(const std::vector<PublicKey>& keys, QByteArrayView id) {
    const auto found =
        std::find_if(keys.begin(), keys.end(), [&](const PublicKey& key) { return key.id() == id; });
    return found == keys.end() ? nullptr : &*found;
}

bool Contains(const std::vector<PublicKey>& keys, const PublicKey& key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// The id of the first of `keys` whose line in `block` verifies; empty when none does. `mismatch` is set
// to the id of a key among them whose line does not verify.
QByteArray VerifiedBy(const SignatureBlock& block, const std::vector<PublicKey>& keys, QByteArray& mismatch) {
    QByteArray verified;
    for (const ManifestSignature& signature : block.signatures) {
        const PublicKey* key = FindKey(keys, signature.keyId);
        // A line by a key not among `keys` is passed over, so a block may carry signatures for
        // launchers with other keys.
        if (key == nullptr)
            continue;
        if (!key->verifies(block.signedMessage, signature.signature)) {
            // One bad line by a known key outweighs good ones: with A valid and B not, the result
            // is empty and `mismatch` is B. Callers can therefore test for an empty result alone
            // and use `mismatch` to word the reason.
            mismatch = signature.keyId;
            return {};
        }
        if (verified.isEmpty())
            verified = signature.keyId;
    }
    return verified;
}

QString Ids(const SignatureBlock& block) {
    QStringList ids;
    for (const ManifestSignature& signature : block.signatures)
        ids << QString::fromLatin1(signature.keyId);
    return ids.join(QStringLiteral(", "));
}

SignatureCheck Refused(const QString& detail, const QString& problem) {
    SignatureCheck check;
    check.detail = detail;
    check.problem = problem;
    return check;
}

// The key list as fetched, checked against the roots and the floors; a refusal when it may not be used.
std::variant<TrustedKeyList, SignatureCheck> TrustKeyList(const QByteArray& bytes,
                                                          const std::vector<PublicKey>& roots,
                                                          const std::vector<KeyListFloor>& floors) {
    TrustedKeyList trusted{KeyList::parse(bytes), bytes, {}, {}};
    const KeyList& list = trusted.list;
    if (!list.problem.isEmpty())
        return Refused(NotSignedText(),
                       QCoreApplication::translate("ManifestTrust", "the key list cannot be read: %1")
                           .arg(list.problem));
    if (!list.signature.present || list.signature.signatures.empty())
        return Refused(NotSignedText(),
                       QCoreApplication::translate("ManifestTrust", "the key list carries no signature"));
    if (!list.signature.problem.isEmpty())
        return Refused(NotSignedText(),
                       QCoreApplication::translate("ManifestTrust",
                                                   "the key list has content after its signature lines: %1")
                           .arg(list.signature.problem));
    QByteArray mismatch;
    trusted.rootId = VerifiedBy(list.signature, roots, mismatch);
    if (!mismatch.isEmpty())
        return Refused(NotSignedText(),
                       QCoreApplication::translate(
                           "ManifestTrust", "the key list's signature by root key %1 does not match it")
                           .arg(QString::fromLatin1(mismatch)));
    if (trusted.rootId.isEmpty())
        return Refused(NotSignedText(),
                       QCoreApplication::translate(
                           "ManifestTrust", "the key list is signed by no root key this launcher trusts (%1)")
                           .arg(Ids(list.signature)));
    // The hash is over the signed message and not the file, so the same list with another set of
    // signature lines still matches a floor with its serial.
    trusted.sha256 = Sha256::of(list.signature.signedMessage).toHex();
    // Each floor has to admit the list, so the stricter of two differing copies wins: with floors
    // 5 and 7, serial 6 is refused.
    for (const KeyListFloor& floor : floors) {
        if (floor.admits(list.serial, trusted.sha256))
            continue;
        if (list.serial < floor.serial)
            return Refused(OlderText(),
                           QCoreApplication::translate(
                               "ManifestTrust", "the key list's serial %1 is lower than %2, accepted before")
                               .arg(list.serial)
                               .arg(floor.serial));
        // Here the serial equals the floor's: a higher one was admitted and a lower one was
        // refused above, so what differs is the hash.
        return Refused(OlderText(),
                       QCoreApplication::translate(
                           "ManifestTrust", "the key list's serial %1 was accepted before with other content")
                           .arg(list.serial));
    }
    return trusted;
}

} // namespace

// Qt looks a translation up by the context "ManifestTrust" and the English text together, so a
// change to either loses the translations made for the old pair.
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

std::vector<PublicKey> TrustedRoots(const std::vector<PublicKey>& configured,
                                    const std::vector<KeyListFloor>& floors) {
    std::vector<PublicKey> roots = configured;
    std::vector<KeyList> pending;
    for (const KeyListFloor& floor : floors) {
        for (const QByteArray& bytes : floor.announcements) {
            KeyList list = KeyList::parse(bytes);
            if (list.problem.isEmpty() && list.signature.problem.isEmpty())
                pending.push_back(std::move(list));
        }
    }
    // each round takes the lists a root trusted so far signed; the lists may come in any order
    for (bool grew = true; grew;) {
        // Suppose A is configured and the pending lists are one by B announcing C, then one by A
        // announcing B. The first round skips the first list and takes the second; the next round
        // takes the first. A round that takes nothing ends the loop, and as each other round
        // erases a list, the loop must end.
        grew = false;
        for (auto it = pending.begin(); it != pending.end();) {
            QByteArray mismatch;
            // A list no trusted root signed stays pending, since a later list may add its root;
            // what remains at the end adds nothing.
            if (VerifiedBy(it->signature, roots, mismatch).isEmpty() || !mismatch.isEmpty()) {
                ++it;
                continue;
            }
            for (const PublicKey& next : it->nextRoots) {
                if (!Contains(roots, next))
                    roots.push_back(next);
            }
            it = pending.erase(it);
            grew = true;
        }
    }
    return roots;
}

SignatureCheck CheckSignatures(const SignatureBlock& block, const std::vector<PublicKey>& roots,
                               const std::vector<KeyListFloor>& floors, const KeyListFetch& fetchKeyList,
                               const QDateTime& now) {
    if (!block.present || block.signatures.empty())
        return Refused(NotSignedText(),
                       QCoreApplication::translate("ManifestTrust", "it carries no signature"));
    if (!block.problem.isEmpty())
        return Refused(NotSignedText(),
                       QCoreApplication::translate("ManifestTrust", "content after the signature lines: %1")
                           .arg(block.problem));
    QByteArray mismatch;
    SignatureCheck check;
    check.keyId = VerifiedBy(block, roots, mismatch);
    if (!mismatch.isEmpty())
        return Refused(
            NotSignedText(),
            QCoreApplication::translate("ManifestTrust", "the signature by key %1 does not match the list")
                .arg(QString::fromLatin1(mismatch)));
    // A root's own signature is enough: the key list is not fetched, the floors are not consulted
    // and check.keyList stays unset.
    if (!check.keyId.isEmpty())
        return check;

    QByteArray bytes;
    try {
        bytes = fetchKeyList();
    } catch (const Error& error) {
        return Refused(
            NotSignedText(),
            QCoreApplication::translate(
                "ManifestTrust", "it is signed only by unknown keys (%1), and the key list cannot be had: %2")
                .arg(Ids(block), error.message()));
    }
    std::variant<TrustedKeyList, SignatureCheck> trusted = TrustKeyList(bytes, roots, floors);
    if (SignatureCheck* refused = std::get_if<SignatureCheck>(&trusted))
        return std::move(*refused);
    // A reference and not a copy: the list is moved into the result only on success, and the
    // refusals below still read its serial.
    TrustedKeyList& keyList = std::get<TrustedKeyList>(trusted);
    QStringList expired;
    for (const ManifestSignature& signature : block.signatures) {
        const ListedKey* listed = keyList.list.find(signature.keyId);
        if (listed == nullptr)
            continue;
        // A key counts for SkewSeconds past its expiry: one that expires at 12:00:00 is still
        // taken at 13:00:00 and is expired at 13:00:01. Its signature is then not verified, so a
        // bad line by an expired key adds to `expired` instead of ending the check.
        if (listed->expires.addSecs(SkewSeconds) < now) {
            expired << QCoreApplication::translate("ManifestTrust", "%1 at %2")
                           .arg(QString::fromLatin1(signature.keyId), ManifestTimeText(listed->expires));
            continue;
        }
        // As in VerifiedBy(), a line that does not match ends the check even when an earlier line
        // verified.
        if (!listed->key.verifies(block.signedMessage, signature.signature))
            return Refused(NotSignedText(),
                           QCoreApplication::translate("ManifestTrust",
                                                       "the signature by key %1 does not match the list")
                               .arg(QString::fromLatin1(signature.keyId)));
        if (check.keyId.isEmpty())
            check.keyId = signature.keyId;
    }
    if (!check.keyId.isEmpty()) {
        check.keyList = std::move(keyList);
        return check;
    }
    if (!expired.isEmpty())
        return Refused(ExpiredText(),
                       QCoreApplication::translate("ManifestTrust",
                                                   "its signing key expired by the key list (serial %1): %2")
                           .arg(keyList.list.serial)
                           .arg(expired.join(QStringLiteral(", "))));
    return Refused(
        NotSignedText(),
        QCoreApplication::translate(
            "ManifestTrust",
            "it is signed only by keys that neither are a root key nor are in the key list (serial %1): %2")
            .arg(keyList.list.serial)
            .arg(Ids(block)));
}

KeyListFloor NextKeyListFloor(const TrustedKeyList& accepted, const std::vector<KeyListFloor>& floors,
                              const std::vector<PublicKey>& roots) {
    // Serial and hash come from the accepted list alone; the old floors give nothing but their
    // announcements.
    KeyListFloor next{accepted.list.serial, accepted.sha256, {}};
    // what a record held is kept when a trusted root signed it: anything else in a record stays behind
    for (const KeyListFloor& floor : floors) {
        for (const QByteArray& list : floor.announcements) {
            QByteArray mismatch;
            // A mismatch also gives an empty result, so `mismatch` need not be looked at. Two
            // copies of a floor may hold the same list, and contains() keeps it once.
            if (!next.announcements.contains(list) &&
                !VerifiedBy(KeyList::parse(list).signature, roots, mismatch).isEmpty())
                next.announcements.append(list);
        }
    }
    // A list is stored when it names a root not yet in `roots`: with A and B trusted, one naming B
    // is not stored and one naming C is. The whole file is kept, because TrustedRoots() has to
    // verify its signature again.
    const bool announcesNew = std::any_of(accepted.list.nextRoots.begin(), accepted.list.nextRoots.end(),
                                          [&](const PublicKey& root) { return !Contains(roots, root); });
    if (announcesNew && !next.announcements.contains(accepted.bytes))
        next.announcements.append(accepted.bytes);
    return next;
}

} // namespace orvane
