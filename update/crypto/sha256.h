#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <atomic>
#include <memory>

namespace orvane {

// SHA-256 fed piece by piece (libcrypto's EVP digest). Raises Error when the library refuses. Used by
// one thread at a time, whichever made it or was handed it.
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

// SHA-256 of a stream, hashed on a thread of its own ("orvane-sha256", started by the constructor) so
// that the one who feeds it (a download) goes on meanwhile: add() copies the bytes into a ring of
// sixteen 128 KiB blocks (2 MiB at most, allocated as they are first needed, small enough to be read
// from the cache) and hands each full one over, waiting only when the whole ring is still unhashed; a
// thread that has caught up is woken again only once a few blocks wait. The thread ends with finishHex(),
// which waits for the blocks handed over, or with the object, which waits for none. What fails on that thread
// is raised to the feeder by its next add() or by finishHex().
//
// Every method is called on one thread, the feeder's (the transfer thread while a download arrives,
// or the pass's thread when it finishes); the object may be handed from one to the other only with a
// lock or a join between, as the transfer queue's take() provides.
class BackgroundSha256 final {
public:
    BackgroundSha256();
    ~BackgroundSha256();
    BackgroundSha256(const BackgroundSha256&) = delete;
    BackgroundSha256& operator=(const BackgroundSha256&) = delete;

    void add(QByteArrayView data);
    // Waits for every block added and returns the digest in lower-case hex. Once only.
    QByteArray finishHex();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The SHA-256 of a file's content in lower-case hex, read without following a link. Raises IoError when
// it cannot be read; returns an empty array when `stop` was raised part way.
QByteArray Sha256OfFile(const QString& path, const std::atomic<bool>* stop = nullptr);

// Whether `text` is 64 lower-case hex digits.
bool IsSha256Hex(QByteArrayView text);

} // namespace orvane
