#include "update/verify/checksums_ahead.h"

#include "update/crypto/crc.h"
#include "util/errors.h"
#include "util/thread_name.h"

#include <QCoreApplication>

#include <algorithm>
#include <memory>
#include <optional>

namespace orvane {

namespace {
constexpr qsizetype AheadEntries = 32;
constexpr qint64 AheadBytes = qint64(256) << 20;
// A caller that has to wait is woken once this many entries from its own on are in (or cannot be yet).
constexpr qsizetype CallerBatch = 8;
} // namespace

ChecksumsAhead::ChecksumsAhead(qsizetype count, std::function<QString(qsizetype)> localFile,
                               const std::atomic<bool>* stop, const ThreadStarter& start)
    : count_(count), localFile_(std::move(localFile)), stop_(stop), ranges_(CheckCrcRanges()),
      results_(std::size_t(std::max<qsizetype>(count, 0))) {
    try {
        for (Hasher& hasher : hashers_)
            hasher.thread = start([this, &hasher] { Run(hasher); });
    } catch (...) {
        // a hasher already started waits on forHashers_, which a jthread's own stop request does not reach
        StopAndJoin();
        throw;
    }
}

ChecksumsAhead::~ChecksumsAhead() {
    StopAndJoin();
}

void ChecksumsAhead::StopAndJoin() {
    {
        const std::lock_guard lock(mutex_);
        quit_ = true;
        quitting_ = true;
    }
    forHashers_.notify_all();
    forCaller_.notify_all();
    for (Hasher& hasher : hashers_) {
        if (hasher.thread.joinable())
            hasher.thread.join();
    }
}

bool ChecksumsAhead::Cancelled() const {
    return quitting_.load() || (stop_ != nullptr && stop_->load());
}

bool ChecksumsAhead::MayStart() const {
    return next_ < count_ && next_ <= current_ + AheadEntries &&
           (next_ == current_ || aheadBytes_ < AheadBytes);
}

bool ChecksumsAhead::Hashing(qsizetype index) const {
    return std::any_of(hashers_.begin(), hashers_.end(),
                       [index](const Hasher& hasher) { return hasher.busy == index; });
}

bool ChecksumsAhead::CallerMayGo() const {
    if (quit_)
        return true;
    const qsizetype end = std::min(count_, current_ + CallerBatch);
    for (qsizetype j = current_; j < end; ++j) {
        if (results_[std::size_t(j)].state != Result::State::Pending)
            continue;
        if (j < next_) // a thread has it in hand
            return false;
        // not taken yet: wait while a thread may still take it; else what came before it is all there
        // is for now (and when it is the caller's own entry, the caller hashes it itself)
        return !MayStart();
    }
    return true;
}

void ChecksumsAhead::WakeHashers(bool evenWithin) const {
    // once idle, a hasher waits until half of what lay ahead is taken: one wake-up per many small files
    if (idle_ > 0 && MayStart() && (evenWithin || idleForBytes_ || next_ - current_ <= AheadEntries / 2))
        forHashers_.notify_all();
}

ChecksumsAhead::Result ChecksumsAhead::Hash(qsizetype index, std::span<unsigned char> buffer) const {
    Result result;
    result.state = Result::State::Failed;
    std::exception_ptr error;
    try {
        result.file = localFile_(index);
        if (result.file.isEmpty())
            return result; // nothing to hash: the caller decides what that entry means
        if (const std::optional<GameFileCrc> crc = GameFileCRC32(
                result.file, [this] { return Cancelled(); }, ranges_, buffer)) {
            result.state = Result::State::Ready;
            result.text = crc->found ? CrcText(crc->crc) : QStringLiteral("0");
            result.bytes = qint64(crc->bytes);
        }
        return result; // else given up on: the pass stops or the object is going
    } catch (...) {
        error = std::current_exception();
    }
    // handed over once its catch block has ended, so that this thread keeps no reference to it
    result.error = std::move(error);
    return result;
}

void ChecksumsAhead::Run(Hasher& hasher) {
    NameThisThread("orvane-hash-ahead");
    const auto buffer = std::make_unique_for_overwrite<unsigned char[]>(GameFileReadBuffer);
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!quit_ && !MayStart()) {
            ++idle_;
            idleForBytes_ = next_ < count_ && next_ <= current_ + AheadEntries;
            forHashers_.wait(lock, [this] { return quit_ || MayStart(); });
            --idle_;
            idleForBytes_ = false;
        }
        if (quit_)
            return;
        const qsizetype index = next_++;
        hasher.busy = index;
        lock.unlock();

        // raises nothing: a failure is the caller's to raise
        Result result = Hash(index, {buffer.get(), GameFileReadBuffer});

        lock.lock();
        hasher.busy = -1;
        if (result.state == Result::State::Ready && index > current_)
            aheadBytes_ += result.bytes;
        results_[std::size_t(index)] = std::move(result);
        if (callerWaits_ && CallerMayGo())
            forCaller_.notify_one();
    }
}

ChecksumsAhead::Checked ChecksumsAhead::Checksum(qsizetype index) {
    std::exception_ptr error;
    QString file;
    bool fileKnown = false;
    {
        std::unique_lock lock(mutex_);
        if (index != current_) {
            for (qsizetype j = current_ + 1; j <= index && j < count_; ++j) {
                if (results_[std::size_t(j)].state == Result::State::Ready)
                    aheadBytes_ -= results_[std::size_t(j)].bytes;
            }
            current_ = index;
            if (next_ < index) // entries the caller skipped are not hashed any more
                next_ = index;
        }
        if (results_[std::size_t(index)].state == Result::State::Pending && !CallerMayGo()) {
            WakeHashers(true);
            callerWaits_ = true;
            forCaller_.wait(lock, [this] { return CallerMayGo(); });
            callerWaits_ = false;
        } else {
            WakeHashers(false);
        }
        Result& result = results_[std::size_t(index)];
        if (result.state == Result::State::Ready)
            return {std::move(result.file), std::move(result.text)};
        error = std::move(result.error);
        fileKnown = result.state == Result::State::Failed;
        file = std::move(result.file);
    }
    if (error)
        std::rethrow_exception(error);
    if (!fileKnown) // no thread took it
        file = localFile_(index);
    if (file.isEmpty())
        return {file, QStringLiteral("0")};
    if (const std::optional<GameFileCrc> crc = GameFileCRC32(
            file, [this] { return Cancelled(); }, ranges_))
        return {file, crc->found ? CrcText(crc->crc) : QStringLiteral("0")};
    throw Error(QCoreApplication::translate("ChecksumsAhead", "stopped"));
}

} // namespace orvane
