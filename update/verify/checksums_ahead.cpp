#include "update/verify/checksums_ahead.h"

#include "update/crypto/crc.h"
#include "update/verify/ranged_crc.h"
#include "util/errors.h"
#include "util/thread_name.h"

#include <QCoreApplication>

#include <algorithm>
#include <optional>

namespace orvane {

namespace {
constexpr qsizetype AheadEntries = 8;
constexpr qint64 AheadBytes = qint64(256) << 20;
} // namespace

ChecksumsAhead::ChecksumsAhead(qsizetype count, std::function<QString(qsizetype)> localFile,
                               const std::atomic<bool>* stop, const ThreadStarter& start)
    : count_(count), localFile_(std::move(localFile)), stop_(stop),
      results_(std::size_t(std::max<qsizetype>(count, 0))) {
    try {
        for (Hasher& hasher : hashers_)
            hasher.thread = start([this, &hasher] { Run(hasher); });
    } catch (...) {
        // a hasher already started waits on changed_, which a jthread's own stop request does not reach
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
    changed_.notify_all();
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

ChecksumsAhead::Result ChecksumsAhead::Hash(qsizetype index) const {
    Result result;
    result.state = Result::State::Failed;
    std::exception_ptr error;
    try {
        result.file = localFile_(index);
        if (result.file.isEmpty())
            return result; // nothing to hash: the caller decides what that entry means
        if (const std::optional<GameFileCrc> crc =
                GameFileCRC32(result.file, [this] { return Cancelled(); })) {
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
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return quit_ || MayStart(); });
        if (quit_)
            return;
        const qsizetype index = next_++;
        hasher.busy = index;
        lock.unlock();

        Result result = Hash(index); // raises nothing: a failure is the caller's to raise

        lock.lock();
        hasher.busy = -1;
        if (result.state == Result::State::Ready && index > current_)
            aheadBytes_ += result.bytes;
        results_[std::size_t(index)] = std::move(result);
        changed_.notify_all();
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
            changed_.notify_all();
        }
        changed_.wait(lock, [&] {
            return quit_ || results_[std::size_t(index)].state != Result::State::Pending ||
                   (next_ <= index && !Hashing(index) && !MayStart());
        });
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
    if (const std::optional<GameFileCrc> crc = GameFileCRC32(file, [this] { return Cancelled(); }))
        return {file, crc->found ? CrcText(crc->crc) : QStringLiteral("0")};
    throw Error(QCoreApplication::translate("ChecksumsAhead", "stopped"));
}

} // namespace orvane
