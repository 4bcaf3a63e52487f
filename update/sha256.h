#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <atomic>
#include <memory>

namespace orvane {

// SHA-256 fed piece by piece (libcrypto's EVP digest). Raises Error when the library refuses.
class Sha256 final {
public:
    static constexpr qsizetype DigestBytes = 32;

    Sha256();
    ~Sha256();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void add(QByteArrayView data);
    // The 32-byte digest of everything added; the object starts over afterwards.
    QByteArray finish();
    // As finish(), in 64 lower-case hex digits.
    QByteArray finishHex() { return finish().toHex(); }

    static QByteArray of(QByteArrayView data);

private:
    struct Context;
    std::unique_ptr<Context> context_;
};

// The SHA-256 of a file's content in lower-case hex, read without following a link. Raises IoError when
// it cannot be read; returns an empty array when `stop` was raised part way.
QByteArray Sha256OfFile(const QString& path, const std::atomic<bool>* stop = nullptr);

// Whether `text` is 64 lower-case hex digits.
bool IsSha256Hex(QByteArrayView text);

} // namespace orvane
