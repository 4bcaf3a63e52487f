#pragma once

#include "update/crypto/ed25519.h"
#include "update/manifest/key_floor.h"
#include "update/manifest/key_list.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace orvane {

// The root keys a launcher trusts: `configured` (its build's and its updater.ini's) and every successor a
// key list kept in `floors` announced, each such list verified by a root trusted before it.
std::vector<PublicKey> TrustedRoots(const std::vector<PublicKey>& configured,
                                    const std::vector<KeyListFloor>& floors);

// A key list that passed VerifyKeyList.
struct TrustedKeyList {
    KeyList list;
    QByteArray bytes;  // as fetched
    QByteArray sha256; // of its signed message, lower-case hex
    QByteArray rootId; // of the root whose signature verified
};

// Fetches the key list from where the manifest came from; raises Error with the cause when it cannot.
using KeyListFetch = std::function<QByteArray()>;

// How a manifest's signature block fares against the roots and, when no root signed it, the key list.
struct SignatureCheck {
    // empty when a trusted key signed; otherwise which check failed, and the player's line for it
    QString problem;
    QString detail;
    QByteArray keyId;                      // the key whose signature verified
    std::optional<TrustedKeyList> keyList; // none when a root signed the manifest itself
};

// A signature by one of `roots` suffices (a bad one by a root refuses). When the manifest names no root,
// the key list is fetched (once) and must be signed by a root, be admitted by every floor in `floors`,
// and list one of the manifest's signers, unexpired at `now` (an hour's skew allowed), whose signature
// verifies. An unsigned block fetches nothing.
SignatureCheck CheckSignatures(const SignatureBlock& block, const std::vector<PublicKey>& roots,
                               const std::vector<KeyListFloor>& floors, const KeyListFetch& fetchKeyList,
                               const QDateTime& now);

// The floor to record once a manifest signed by a key of `accepted` was used: its serial and digest, the
// announcements kept so far, and its own when it names a root not yet among `roots`.
KeyListFloor NextKeyListFloor(const TrustedKeyList& accepted, const std::vector<KeyListFloor>& floors,
                              const std::vector<PublicKey>& roots);

// The player's lines for a refused list, as the launcher shows them.
QString NotSignedText();
QString OlderText();
QString ExpiredText();

} // namespace orvane
