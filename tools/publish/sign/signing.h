#pragma once

#include "update/crypto/ed25519.h"
#include "update/manifest/manifest.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace orvane::publish {

// What a key is for: a root key, which launchers are given, signs manifests and key lists; a signing key
// signs manifests once a root key lists it in updates.keys.
enum class KeyRole { Root, Signing };

// An Ed25519 private key of the operator's (libcrypto). Never put on a command line or in the update
// folder; read from a PKCS#8 PEM file or standard input. A signing key's file starts with a line
// saying so (SigningKeyLine), which PEM readers pass over.
class SigningKey final {
public:
    static constexpr char SigningKeyLine[] =
        "Orvane signing key: it signs manifests once a root key lists it";

    // A new random key.
    static SigningKey generate(KeyRole role = KeyRole::Root);
    // From PKCS#8 PEM text; raises Error when it is not an unencrypted Ed25519 private key.
    static SigningKey fromPem(QByteArrayView pem);

    ~SigningKey();
    SigningKey(SigningKey&&) noexcept;
    SigningKey& operator=(SigningKey&&) noexcept;
    SigningKey(const SigningKey&) = delete;
    SigningKey& operator=(const SigningKey&) = delete;

    // The PEM text, after SigningKeyLine for a signing key.
    QByteArray pem() const;
    const PublicKey& publicKey() const { return publicKey_; }
    KeyRole role() const { return role_; }
    // The 64-byte signature of `message`.
    QByteArray sign(QByteArrayView message) const;

private:
    struct Key;
    SigningKey(std::unique_ptr<Key> key, KeyRole role);
    std::unique_ptr<Key> key_;
    PublicKey publicKey_;
    KeyRole role_;
};

// Writes a new key to `path` (mode 0600, never over an existing file) and returns it.
SigningKey WriteNewKey(const QString& path, KeyRole role = KeyRole::Root);

// Reads the key at `path`, or standard input for "-". Raises Error when `path` lies inside `outDir`
// (the served folder), or when it cannot be read or is no key.
SigningKey ReadKey(const QString& path, const QString& outDir);

// "30d", "12h", "90m": the seconds a duration names. Raises Error for anything else.
qint64 ParseDuration(const QString& text);

// The next serial after `previous`: max(previous + 1, `now` in Unix seconds).
qint64 NextSerial(std::optional<qint64> previous, const QDateTime& now);

// Sets the manifest's release (format 1, the next serial, the expiry `expiresIn` seconds from `now` or
// none; its folder of objects is kept) and replaces its signatures by one per key over its unsigned text.
void SignManifest(Manifest& manifest, const std::vector<const SigningKey*>& keys,
                  std::optional<qint64> previousSerial, std::optional<qint64> expiresIn,
                  const QDateTime& now);

} // namespace orvane::publish
