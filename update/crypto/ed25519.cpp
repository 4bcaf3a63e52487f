/*
 * Parses Ed25519 public keys and checks signatures with them through libcrypto. Configured text
 * goes from ParsePublicKeys through fromBase64 to fromRaw, which admits 32 bytes and nothing else;
 * verifies relies on that when it passes the fixed length along with raw_.
 */
#include "update/crypto/ed25519.h"

#include "update/crypto/sha256.h"
#include "util/errors.h"

#include <QCoreApplication>

#include <openssl/evp.h>

#include <memory>

namespace orvane {

namespace {

struct FreeKey {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct FreeContext {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

} // namespace

std::optional<PublicKey> PublicKey::fromRaw(QByteArrayView raw) {
    if (raw.size() != Bytes)
        return std::nullopt;
    return PublicKey(raw.toByteArray());
}

std::optional<PublicKey> PublicKey::fromBase64(QByteArrayView text) {
    // Base64 of 32 bytes is 44 characters, the last a padding '=', and the character before it has
    // two spare bits. A decoder may ignore those bits or a missing '=', so aborting on errors does
    // not settle the spelling.
    const auto decoded =
        QByteArray::fromBase64Encoding(text.toByteArray(), QByteArray::AbortOnBase64DecodingErrors);
    // one spelling only: the decoded key must encode back to the same text
    if (!decoded || decoded.decoded.toBase64() != text)
        return std::nullopt;
    return fromRaw(decoded.decoded);
}

QByteArray PublicKey::id() const {
    return Sha256::of(raw_).left(8).toHex();
}

bool PublicKey::verifies(QByteArrayView message, QByteArrayView signature) const {
    if (signature.size() != SignatureBytes)
        return false;
    const std::unique_ptr<EVP_PKEY, FreeKey> key(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(raw_.constData()),
        std::size_t(Bytes)));
    // The digest argument below stays null because Ed25519 does its own hashing. A setup failure
    // raises, so it is not mistaken for a bad signature.
    const std::unique_ptr<EVP_MD_CTX, FreeContext> context(EVP_MD_CTX_new());
    if (!key || !context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        throw Error(QStringLiteral("Ed25519 is not available"));
    // Only 1 means a match; 0 and negative error results both come out as false.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                            std::size_t(signature.size()),
                            reinterpret_cast<const unsigned char*>(message.data()),
                            std::size_t(message.size())) == 1;
}

std::vector<PublicKey> ParsePublicKeys(const QStringList& base64Keys) {
    std::vector<PublicKey> keys;
    for (const QString& text : base64Keys) {
        const std::optional<PublicKey> key = PublicKey::fromBase64(text.trimmed().toLatin1());
        if (!key)
            throw Error(QCoreApplication::translate("Ed25519",
                                                    "'%1' is not the base64 of a 32-byte Ed25519 public key")
                            .arg(text));
        keys.push_back(*key);
    }
    return keys;
}

} // namespace orvane
