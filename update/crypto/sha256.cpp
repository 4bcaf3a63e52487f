#include "update/crypto/sha256.h"

#include "util/errors.h"
#include "util/file_ops.h"
#include "util/thread_name.h"
#include "util/unique_fd.h"

#include <QCoreApplication>
#include <QFile>

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace orvane {

struct Sha256::Context {
    struct Free {
        void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
    };
    std::unique_ptr<EVP_MD_CTX, Free> md{EVP_MD_CTX_new()};

    void begin() {
        if (!md || EVP_DigestInit_ex(md.get(), EVP_sha256(), nullptr) != 1)
            throw Error(QStringLiteral("SHA-256 is not available"));
    }
};

Sha256::Sha256() : context_(std::make_unique<Context>()) {
    context_->begin();
}

Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::add(QByteArrayView data) {
    if (!data.isEmpty() && EVP_DigestUpdate(context_->md.get(), data.data(), std::size_t(data.size())) != 1)
        throw Error(QStringLiteral("SHA-256 failed"));
}

QByteArray Sha256::finish() {
    QByteArray digest(DigestBytes, Qt::Uninitialized);
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context_->md.get(), reinterpret_cast<unsigned char*>(digest.data()), &length) !=
            1 ||
        length != DigestBytes)
        throw Error(QStringLiteral("SHA-256 failed"));
    context_->begin();
    return digest;
}

QByteArray Sha256::of(QByteArrayView data) {
    Sha256 hash;
    hash.add(data);
    return hash.finish();
}

// A ring of fixed blocks between the feeder and the hashing thread. Block number n (counted from the
// start of the stream) lives in ring[n % Blocks]: the feeder owns the block it fills while fewer than
// Blocks are waiting, the thread owns those handed over until it has hashed them. Blocks are allocated as
// the ring first reaches them and kept to the end, so the feeder's steady state is one copy per byte and
// one lock per block.
struct BackgroundSha256::State {
    // small enough to be still in the cache when the thread reads a block the feeder has just filled
    static constexpr std::size_t BlockSize = std::size_t(128) << 10;
    static constexpr std::size_t Blocks = 16; // room for a few milliseconds of the hasher being late
    // A thread that has caught up sleeps until this many blocks wait: one wake-up per 512 KiB, not per block.
    static constexpr std::uint64_t WakeAfter = 4;

    struct Block {
        std::unique_ptr<unsigned char[]> bytes;
        std::size_t used = 0;
    };

    std::array<Block, Blocks> ring;
    unsigned char* filling = nullptr; // the feeder's block, ring[handed % Blocks]
    std::size_t filled = 0;           // bytes in it; none taken yet when `filling` is null

    std::mutex mutex;                // guards the seven below
    std::condition_variable changed; // a block handed over or hashed, the close, or the thread's failure
    std::uint64_t handed = 0;        // blocks handed to the thread so far
    std::uint64_t hashed = 0;        // blocks the thread has done with
    bool closing = false;            // nothing more comes: hash what was handed over, then end
    bool abandoned = false;          // the digest is not wanted: end at once
    bool threadWaits = false;        // the thread has hashed every block handed over and sleeps
    bool feederWaits = false;        // the feeder waits for room in the ring
    std::exception_ptr error;        // what ended the thread early; raised again to the feeder
    Sha256 hash;                     // the thread's until it has ended
    std::thread thread;

    // The block for stream block `n`, allocated on first use. The feeder's alone while it owns it.
    unsigned char* blockAt(std::uint64_t n) {
        Block& block = ring[std::size_t(n % Blocks)];
        if (!block.bytes)
            block.bytes = std::make_unique_for_overwrite<unsigned char[]>(BlockSize);
        return block.bytes.get();
    }

    void run() {
        NameThisThread("orvane-sha256");
        std::exception_ptr failure;
        try {
            hashHanded();
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            {
                const std::lock_guard lock(mutex);
                error = std::move(failure);
            }
            changed.notify_all(); // a feeder waiting for room must not wait for a thread that is gone
        }
    }

    void hashHanded() {
        std::unique_lock lock(mutex);
        for (;;) {
            if (!closing && handed == hashed) {
                threadWaits = true;
                changed.wait(lock, [&] { return closing || handed - hashed >= WakeAfter; });
                threadWaits = false;
            }
            if (abandoned || handed == hashed)
                return;
            const Block& block = ring[std::size_t(hashed % Blocks)];
            lock.unlock();
            hash.add(QByteArrayView(block.bytes.get(), qsizetype(block.used)));
            lock.lock();
            ++hashed;
            if (feederWaits)
                changed.notify_all();
        }
    }

    // Hands the block being filled to the thread and takes the next one, waiting while the ring is full.
    // Raises what ended the thread, if anything did.
    void handOver() {
        std::unique_lock lock(mutex);
        ring[std::size_t(handed % Blocks)].used = filled;
        ++handed;
        if (threadWaits && handed - hashed >= WakeAfter)
            changed.notify_all();
        if (handed - hashed >= Blocks && !error) {
            feederWaits = true;
            changed.wait(lock, [&] { return handed - hashed < Blocks || error; });
            feederWaits = false;
        }
        if (error)
            std::rethrow_exception(error);
        filling = nullptr; // the next add() takes the slot, which the thread is done with
        filled = 0;
    }

    void close(bool abandon) {
        {
            const std::lock_guard lock(mutex);
            closing = true;
            abandoned = abandon;
        }
        changed.notify_all();
        if (thread.joinable())
            thread.join();
    }
};

BackgroundSha256::BackgroundSha256() : state_(std::make_unique<State>()) {
    state_->thread = std::thread([state = state_.get()] { state->run(); });
}

BackgroundSha256::~BackgroundSha256() {
    state_->close(true);
}

void BackgroundSha256::add(QByteArrayView data) {
    State& state = *state_;
    const char* from = data.data();
    auto left = std::size_t(data.size());
    while (left > 0) {
        if (state.filling == nullptr)
            state.filling = state.blockAt(state.handed);
        const std::size_t take = std::min(State::BlockSize - state.filled, left);
        std::memcpy(state.filling + state.filled, from, take);
        state.filled += take;
        from += take;
        left -= take;
        if (state.filled == State::BlockSize)
            state.handOver();
    }
}

QByteArray BackgroundSha256::finishHex() {
    State& state = *state_;
    if (state.filled > 0)
        state.handOver();
    state.close(false); // the thread hashes what was handed over before it ends
    if (state.error)
        std::rethrow_exception(state.error);
    return state.hash.finishHex();
}

QByteArray Sha256OfFile(const QString& path, const std::atomic<bool>* stop) {
    const UniqueFd fd = OpenRaw(path, kOpenRead | kOpenNoFollow);
    if (!fd.valid())
        throw IoError::fromErrno(QCoreApplication::translate("Sha256", "Cannot read %1").arg(path), errno);
    Sha256 hash;
    std::vector<char> block(std::size_t(1) << 20);
    const QString what = QCoreApplication::translate("Sha256", "Cannot read %1").arg(path);
    for (;;) {
        if (stop != nullptr && stop->load())
            return {};
        const std::size_t got = ReadSome(fd.get(), block.data(), block.size(), what);
        if (got == 0)
            break;
        hash.add(QByteArrayView(block.data(), qsizetype(got)));
    }
    return hash.finishHex();
}

bool IsSha256Hex(QByteArrayView text) {
    if (text.size() != 2 * Sha256::DigestBytes)
        return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

} // namespace orvane
