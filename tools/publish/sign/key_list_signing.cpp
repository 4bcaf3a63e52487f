/*
 * Reads the key list of an update folder, builds its signed successor and decides whether a key
 * may sign a manifest there. What ReadKeyListFile returns suits both other functions, and a
 * missing list is a valid state for each: NextKeyList then starts a first list, and
 * SigningKeyProblem accepts the key. NextKeyList only returns the new list and writes nothing to
 * disk.
 */
#include "tools/publish/sign/key_list_signing.h"

#include "update/manifest/manifest.h"
#include "util/errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimeZone>

#include <algorithm>

namespace orvane::publish {

std::optional<KeyList> ReadKeyListFile(const QString& outDir) {
    const QString path = QDir(outDir).filePath(QString::fromLatin1(KeyList::FileName));
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QCoreApplication::translate("KeyListSigning", "Cannot read %1: %2")
                        .arg(path, file.errorString()));
    // One byte past the limit is asked for, so that an oversized file is not cut to the limit and
    // taken for a whole one.
    KeyList list = KeyList::parse(file.read(KeyList::MaxBytes + 1));
    if (!list.problem.isEmpty())
        throw Error(QCoreApplication::translate("KeyListSigning", "%1 is not a key list: %2")
                        .arg(path, list.problem));
    return list;
}

KeyList NextKeyList(const std::optional<KeyList>& previous, const KeyListChange& change,
                    const std::vector<const SigningKey*>& roots, const QDateTime& now) {
    KeyList list;
    if (previous)
        list.keys = previous->keys;
    // Removals run before additions, so a key named in both ends up listed with the new expiry.
    // Naming the same key twice here raises Error, as the first pass has already erased it.
    for (const QString& gone : change.remove) {
        const auto named = [&](const ListedKey& listed) {
            return QString::fromLatin1(listed.key.id()) == gone ||
                   QString::fromLatin1(listed.key.base64()) == gone;
        };
        if (std::none_of(list.keys.begin(), list.keys.end(), named))
            throw Error(
                QCoreApplication::translate("KeyListSigning", "'%1' is no key of the key list").arg(gone));
        list.keys.erase(std::remove_if(list.keys.begin(), list.keys.end(), named), list.keys.end());
    }
    // whole seconds: the list writes none finer
    const QDateTime expires =
        QDateTime::fromSecsSinceEpoch(now.toSecsSinceEpoch() + change.expiresIn, QTimeZone::utc());
    // A listed key has its expiry moved instead of gaining a second entry. Keys not named in the
    // change keep their old expiry, even one that has passed.
    for (const PublicKey& key : change.add) {
        const auto same = std::find_if(list.keys.begin(), list.keys.end(),
                                       [&](const ListedKey& listed) { return listed.key == key; });
        if (same != list.keys.end())
            same->expires = expires;
        else
            list.keys.push_back({key, expires});
    }
    // Successor roots are not carried over from `previous`: an announcement that should stay must
    // be given again.
    list.nextRoots = change.announce;
    list.serial = NextSerial(previous ? std::optional(previous->serial) : std::nullopt, now);
    // The keys, roots and serial must be final by now, for the signatures cover this text and a
    // later change would void them.
    const QByteArray message = KeyList::SignedMessage(list.unsignedText());
    for (const SigningKey* root : roots)
        list.signatures.push_back({root->publicKey().id(), root->sign(message)});
    return list;
}

QString SigningKeyProblem(const std::optional<KeyList>& list, const PublicKey& key, const QDateTime& now) {
    if (!list)
        return {};
    const auto signedList = std::any_of(list->signatures.begin(), list->signatures.end(),
                                        [&](const ManifestSignature& s) { return s.keyId == key.id(); });
    if (signedList)
        return {}; // a root of the list signs the manifest itself
    const ListedKey* listed = list->find(key.id());
    const QString id = QString::fromLatin1(key.id());
    if (listed == nullptr)
        return QCoreApplication::translate(
                   "KeyListSigning", "key %1 is neither in %2 nor a root key that signed it: add it with "
                                     "orvane-publish keys OUT_DIR --root-key ROOT.pem --add %3")
            .arg(id, QString::fromLatin1(KeyList::FileName), QString::fromLatin1(key.base64()));
    // The instant of expiry itself counts as expired.
    if (listed->expires <= now)
        return QCoreApplication::translate(
                   "KeyListSigning", "key %1 expired at %2 by %3: list it again with orvane-publish keys "
                                     "OUT_DIR --root-key ROOT.pem --add %4")
            .arg(id, ManifestTimeText(listed->expires), QString::fromLatin1(KeyList::FileName),
                 QString::fromLatin1(key.base64()));
    return {};
}

} // namespace orvane::publish
