#pragma once

#include "tools/publish/sign/signing.h"
#include "update/crypto/ed25519.h"
#include "update/manifest/key_list.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace orvane::publish {

// The key list OUT_DIR/updates.keys; none when there is no such file. Raises Error when it cannot be
// read or is not a key list.
std::optional<KeyList> ReadKeyListFile(const QString& outDir);

// What a new key list changes in the one before it.
struct KeyListChange {
    std::vector<PublicKey> add;      // listed (again) until `expiresIn` from now
    QStringList remove;              // key ids or base64 keys taken off the list
    std::vector<PublicKey> announce; // successor roots the new list names
    qint64 expiresIn = 0;
};

// The next key list after `previous` (none: a first one): its keys but the removed ones, the added ones
// with their new expiry, the next serial (NextSerial), and one signature per root key. Raises Error for
// a removal that names no listed key.
KeyList NextKeyList(const std::optional<KeyList>& previous, const KeyListChange& change,
                    const std::vector<const SigningKey*>& roots, const QDateTime& now);

// How `key` may sign a manifest in the update folder whose key list is `list`: an empty text when it may
// (no list: it signs as a root, as before key lists; a list: it is listed and unexpired at `now`, or it is
// a root that signed the list); otherwise what is missing.
QString SigningKeyProblem(const std::optional<KeyList>& list, const PublicKey& key, const QDateTime& now);

} // namespace orvane::publish
