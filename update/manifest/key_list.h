#pragma once

#include "update/crypto/ed25519.h"
#include "update/manifest/signature_block.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <vector>

namespace orvane {

// A signing key the key list vouches for, until its expiry.
struct ListedKey {
    PublicKey key;
    QDateTime expires; // UTC, whole seconds

    bool operator==(const ListedKey&) const = default;
};

// updates.keys, beside the manifest: the keys a root key lets sign manifests, signed by the root.
//   [keys]
//   serial=<decimal, grows with every list>
//   K1=<base64 of a signing key>|<expiry YYYY-MM-DDTHH:MM:SSZ>
//   [roots]
//   R1=<base64 of a root key this list announces as a successor>
//   [signature]
//   ed25519.<root key id>=<base64 of the signature>
// Lines end in CR LF; K<n> and R<n> are numbered from 1 in order; [roots] only when there are some.
// Only that one spelling is read: the list a launcher accepts is the list the publisher wrote.
struct KeyList {
    static constexpr char FileName[] = "updates.keys";
    // the largest list a launcher fetches or keeps; a publisher writes none larger
    static constexpr qint64 MaxBytes = qint64(16) << 10;

    qint64 serial = 0;
    std::vector<ListedKey> keys;
    std::vector<PublicKey> nextRoots;
    std::vector<ManifestSignature> signatures; // written by text()
    SignatureBlock signature;                  // as read by parse()
    QString problem;                           // why the list cannot be used; empty when it can

    // Never raises: a list that cannot be used carries its problem.
    static KeyList parse(const QByteArray& bytes);
    QByteArray unsignedText() const;
    QByteArray text() const;
    // What a signature of the list `body` (the bytes before its "[signature]" line) is made over; never
    // the message of a manifest.
    static QByteArray SignedMessage(QByteArrayView body);

    // The listed key whose id is `keyId`, or null.
    const ListedKey* find(QByteArrayView keyId) const;
};

} // namespace orvane
