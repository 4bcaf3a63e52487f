/*
 * Makes, reads, stores and uses Ed25519 private keys through libcrypto, and signs manifests with
 * them. A key comes from WriteNewKey or ReadKey, both of which end in a SigningKey that holds the
 * private key and its public half. SignManifest then fills in the release, takes the unsigned text
 * and lets each key sign those same bytes. Failures surface as exceptions, with the libcrypto
 * objects released by their smart pointers on the way out.
 */
#include "tools/publish/sign/signing.h"

#include "util/errors.h"
#include "util/unique_fd.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace orvane::publish {

namespace {

struct FreeKey {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct FreeBio {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct FreeContext {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct FreeKeyContext {
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
using KeyPointer = std::unique_ptr<EVP_PKEY, FreeKey>;

// `length` goes in as the buffer's capacity and comes back as the bytes written, so both the
// call's result and the final length are checked before the bytes are used.
PublicKey RawPublicKey(EVP_PKEY* key) {
    QByteArray raw(PublicKey::Bytes, Qt::Uninitialized);
    std::size_t length = std::size_t(raw.size());
    if (EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char*>(raw.data()), &length) != 1 ||
        length != std::size_t(PublicKey::Bytes))
        throw Error(QCoreApplication::translate("Signing", "The key's public half cannot be read"));
    return *PublicKey::fromRaw(raw);
}

QByteArray ReadStandardInput() {
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly))
        throw Error(QCoreApplication::translate("Signing", "Standard input cannot be read"));
    return input.readAll();
}

} // namespace

// Defined here to keep OpenSSL types out of the header. The destructor and the moves are defaulted
// below it because unique_ptr needs the complete type to delete a Key.
struct SigningKey::Key {
    KeyPointer pkey;
};

// `key_` must stay declared before `publicKey_` in the class: members are set in that order, and
// the public half is read through `key_` once the parameter has been moved from. A SigningKey that
// was itself moved from has no key left to sign or write with.
SigningKey::SigningKey(std::unique_ptr<Key> key, KeyRole role)
    : key_(std::move(key)), publicKey_(RawPublicKey(key_->pkey.get())), role_(role) {}
SigningKey::~SigningKey() = default;
SigningKey::SigningKey(SigningKey&&) noexcept = default;
SigningKey& SigningKey::operator=(SigningKey&&) noexcept = default;

SigningKey SigningKey::generate(KeyRole role) {
    const std::unique_ptr<EVP_PKEY_CTX, FreeKeyContext> context(
        EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr));
    EVP_PKEY* made = nullptr;
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1 || EVP_PKEY_keygen(context.get(), &made) != 1)
        throw Error(QCoreApplication::translate("Signing", "No Ed25519 key could be made"));
    auto key = std::make_unique<Key>();
    key->pkey.reset(made);
    return SigningKey(std::move(key), role);
}

SigningKey SigningKey::fromPem(QByteArrayView pem) {
    const std::unique_ptr<BIO, FreeBio> bio(BIO_new_mem_buf(pem.data(), int(pem.size())));
    // no passphrase prompt: an encrypted key fails instead of waiting for a terminal
    KeyPointer pkey(bio ? PEM_read_bio_PrivateKey(
                              bio.get(), nullptr, [](char*, int, int, void*) { return 0; }, nullptr)
                        : nullptr);
    // PEM can hold other kinds of key, such as RSA, which parse just as well; the type check turns
    // them away.
    if (!pkey || EVP_PKEY_get_base_id(pkey.get()) != EVP_PKEY_ED25519)
        throw Error(
            QCoreApplication::translate("Signing", "not an unencrypted Ed25519 private key in PEM form"));
    auto key = std::make_unique<Key>();
    key->pkey = std::move(pkey);
    // the line before the PEM block that keygen --signing writes
    const QByteArrayView before = pem.first(std::max<qsizetype>(0, pem.indexOf("-----BEGIN")));
    // `sizeof` counts the closing NUL, hence the minus one. The text must be followed by a newline
    // or by the PEM block itself, so a longer line that merely starts alike does not match.
    // Without a match the key is taken as a root key.
    const bool signing =
        before.startsWith(SigningKeyLine) && (before.size() == qsizetype(sizeof SigningKeyLine) - 1 ||
                                              before[qsizetype(sizeof SigningKeyLine) - 1] == '\n');
    return SigningKey(std::move(key), signing ? KeyRole::Signing : KeyRole::Root);
}

QByteArray SigningKey::pem() const {
    const std::unique_ptr<BIO, FreeBio> bio(BIO_new(BIO_s_mem()));
    if (!bio ||
        PEM_write_bio_PrivateKey(bio.get(), key_->pkey.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        throw Error(QCoreApplication::translate("Signing", "The key cannot be written as PEM"));
    // The memory belongs to the BIO, so the text is copied before the BIO is freed.
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    const QByteArray text(data, qsizetype(length));
    return role_ == KeyRole::Signing ? QByteArray(SigningKeyLine) + '\n' + text : text;
}

QByteArray SigningKey::sign(QByteArrayView message) const {
    const std::unique_ptr<EVP_MD_CTX, FreeContext> context(EVP_MD_CTX_new());
    QByteArray signature(PublicKey::SignatureBytes, Qt::Uninitialized);
    std::size_t length = std::size_t(signature.size());
    // No digest is named because Ed25519 does its own hashing; it also takes the whole message in
    // one call.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_->pkey.get()) != 1 ||
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(message.data()),
                       std::size_t(message.size())) != 1 ||
        length != std::size_t(PublicKey::SignatureBytes))
        throw Error(QCoreApplication::translate("Signing", "The manifest could not be signed"));
    return signature;
}

SigningKey WriteNewKey(const QString& path, KeyRole role) {
    SigningKey key = SigningKey::generate(role);
    const QByteArray pem = key.pem();
    const QString what = QCoreApplication::translate("Signing", "Cannot write the key %1").arg(path);
    // O_EXCL makes an existing file an error, and the mode applies from creation, so the key is at
    // no moment readable by other users. This failure is thrown outside the `try`, which keeps the
    // cleanup from deleting a file that was there before.
    UniqueFd fd(::open(QFile::encodeName(path).constData(),
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid())
        throw IoError::fromErrno(what, errno);
    try {
        WriteAll(fd.get(), pem, what);
        // A failed flush or close counts as a failed write. The partial file is then removed, or
        // O_EXCL would refuse the next attempt at the same path.
        if (::fsync(fd.get()) != 0 || fd.close() != 0)
            throw IoError::fromErrno(what, errno);
    } catch (...) {
        ::unlink(QFile::encodeName(path).constData());
        throw;
    }
    return key;
}

SigningKey ReadKey(const QString& path, const QString& outDir) {
    if (path == u"-")
        return SigningKey::fromPem(ReadStandardInput());
    // Canonical paths resolve symbolic links and "..", so a link that leads into the update folder
    // is caught too. The result is empty for a path that does not exist.
    const QString key = QFileInfo(path).canonicalFilePath();
    const QString out = QFileInfo(outDir).canonicalFilePath();
    if (key.isEmpty())
        throw Error(
            QCoreApplication::translate("Signing", "The key %1 cannot be read: no such file").arg(path));
    // The slash keeps neighbours apart: "/srv/out2/key.pem" is not inside "/srv/out". An update
    // folder that does not exist yet cannot hold the key, so the test is skipped.
    if (!out.isEmpty() && (key == out || key.startsWith(out + u'/')))
        throw Error(
            QCoreApplication::translate(
                "Signing", "The key %1 lies inside the update folder %2, which is served: move it out")
                .arg(path, outDir));
    QFile file(key);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QCoreApplication::translate("Signing", "The key %1 cannot be read: %2")
                        .arg(path, file.errorString()));
    // fromPem knows no file name, so its message gets the path put in front.
    try {
        return SigningKey::fromPem(file.readAll());
    } catch (const Error& error) {
        throw Error(QStringLiteral("%1: %2").arg(path, error.message()));
    }
}

qint64 ParseDuration(const QString& text) {
    static const QList<std::pair<QChar, qint64>> units{{u'd', 86400}, {u'h', 3600}, {u'm', 60}};
    bool ok = false;
    // The last character is the unit and the rest the count: "90m" gives 90 * 60 = 5400. Text
    // shorter than two characters leaves `ok` false and ends in the error.
    const qint64 count = text.size() >= 2 ? text.chopped(1).toLongLong(&ok) : 0;
    for (const auto& [unit, seconds] : units) {
        // The digit test refuses a sign that toLongLong would accept, as in "+30d". The cap on the
        // count keeps the product far from overflow.
        if (ok && count > 0 && count <= 100000 && text.back() == unit && text.chopped(1).front().isDigit())
            return count * seconds;
    }
    throw Error(
        QCoreApplication::translate("Signing", "'%1' is not a duration such as 30d, 12h or 90m").arg(text));
}

// Serials rise even when the clock stands still or goes back: after 1700000000, a call in that
// same second gives 1700000001.
qint64 NextSerial(std::optional<qint64> previous, const QDateTime& now) {
    return std::max(previous ? *previous + 1 : 0, now.toSecsSinceEpoch());
}

void SignManifest(Manifest& manifest, const std::vector<const SigningKey*>& keys,
                  std::optional<qint64> previousSerial, std::optional<qint64> expiresIn,
                  const QDateTime& now) {
    // the folder of objects belongs to the release's files, not to its signing: a new signature keeps it
    const std::optional<QString> objects = manifest.release.objects;
    // Starting from an empty release drops every old value but the folder of objects, so without
    // `expiresIn` no earlier expiry survives.
    manifest.release = ManifestRelease{};
    manifest.release.objects = objects;
    manifest.release.format = 1;
    manifest.release.serial = NextSerial(previousSerial, now);
    if (expiresIn) {
        // whole seconds: the manifest writes none finer
        manifest.release.expires =
            QDateTime::fromSecsSinceEpoch(now.toSecsSinceEpoch() + *expiresIn, QTimeZone::utc());
    }
    manifest.signatures.clear();
    // Taken only after the release is complete, since the serial and expiry set above are to be
    // covered by the signatures.
    const QByteArray message = Manifest::SignedMessage(manifest.unsignedText());
    for (const SigningKey* key : keys)
        manifest.signatures.push_back({key->publicKey().id(), key->sign(message)});
}

} // namespace orvane::publish
