#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace orvane {

// An Ed25519 public key as an operator brands it into a build: 32 raw bytes. A value: any thread may
// read a key while none changes it (the session's configuration holds them for every pass).
class PublicKey final {
public:
    static constexpr qsizetype Bytes = 32;
    static constexpr qsizetype SignatureBytes = 64;

    // From base64 of the 32 raw bytes; empty optional when the text is anything else.
    static std::optional<PublicKey> fromBase64(QByteArrayView text);
    // From the raw bytes; empty optional when they are not 32.
    static std::optional<PublicKey> fromRaw(QByteArrayView raw);

    const QByteArray& raw() const { return raw_; }
    QByteArray base64() const { return raw_.toBase64(); }
    // The first 8 bytes of the key's SHA-256, in 16 lower-case hex digits: how a signature names it.
    QByteArray id() const;

    // Whether `signature` is this key's Ed25519 signature of `message` (libcrypto's EVP_DigestVerify).
    bool verifies(QByteArrayView message, QByteArrayView signature) const;

    bool operator==(const PublicKey&) const = default;

private:
    explicit PublicKey(QByteArray raw) : raw_(std::move(raw)) {}
    QByteArray raw_;
};

// Keys from base64 texts; raises Error naming the first that is not a key.
std::vector<PublicKey> ParsePublicKeys(const QStringList& base64Keys);

} // namespace orvane
