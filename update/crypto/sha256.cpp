#include "update/crypto/sha256.h"

#include "util/errors.h"
#include "util/thread_name.h"
#include "util/unique_fd.h"

#include <QCoreApplication>
#include <QFile>

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <exception>
#include <fcntl.h>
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

struct BackgroundSha256::State {
    static constexpr qsizetype BlockSize = qsizetype(1) << 20;
    static constexpr std::size_t MaxQueued = 4;

    std::mutex mutex;                // guards the four below
    std::condition_variable changed; // a block queued or hashed, the close, or the thread's failure
    std::deque<QByteArray> queued;   // full blocks waiting for the thread
    std::vector<QByteArray> spare;   // hashed blocks, reused
    bool closing = false;
    std::exception_ptr error; // what ended the thread early; raised again to the feeder
    QByteArray current;       // being filled by add(): the feeder's
    Sha256 hash;              // the thread's until it has ended
    std::thread thread;

    void run() {
        NameThisThread("orvane-sha256");
        std::exception_ptr failure;
        try {
            hashQueued();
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

    void hashQueued() {
        for (;;) {
            QByteArray block;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return closing || !queued.empty(); });
                if (queued.empty())
                    return;
                block = std::move(queued.front());
                queued.pop_front();
            }
            hash.add(block);
            {
                const std::lock_guard lock(mutex);
                block.resize(0);
                spare.push_back(std::move(block));
            }
            changed.notify_all();
        }
    }

    // Raises what ended the thread, if anything did.
    void handOver() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return queued.size() < MaxQueued || error; });
        if (error)
            std::rethrow_exception(error);
        queued.push_back(std::move(current));
        current = QByteArray();
        if (!spare.empty()) {
            current = std::move(spare.back());
            spare.pop_back();
        }
        lock.unlock();
        changed.notify_all();
        current.reserve(BlockSize);
    }

    void close() {
        {
            const std::lock_guard lock(mutex);
            closing = true;
        }
        changed.notify_all();
        if (thread.joinable())
            thread.join();
    }
};

BackgroundSha256::BackgroundSha256() : state_(std::make_unique<State>()) {
    state_->current.reserve(State::BlockSize);
    state_->thread = std::thread([state = state_.get()] { state->run(); });
}

BackgroundSha256::~BackgroundSha256() {
    state_->close();
}

void BackgroundSha256::add(QByteArrayView data) {
    State& state = *state_;
    while (!data.isEmpty()) {
        const qsizetype room = State::BlockSize - state.current.size();
        const qsizetype take = std::min(room, data.size());
        state.current.append(data.first(take));
        data = data.sliced(take);
        if (state.current.size() == State::BlockSize)
            state.handOver();
    }
}

QByteArray BackgroundSha256::finishHex() {
    State& state = *state_;
    if (!state.current.isEmpty())
        state.handOver();
    state.close(); // the thread hashes what is queued before it ends
    if (state.error)
        std::rethrow_exception(state.error);
    return state.hash.finishHex();
}

QByteArray Sha256OfFile(const QString& path, const std::atomic<bool>* stop) {
    const UniqueFd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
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
