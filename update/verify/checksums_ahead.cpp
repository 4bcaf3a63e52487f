#include "update/verify/checksums_ahead.h"

#include "update/crypto/crc.h"
#include "util/errors.h"
#include "util/thread_name.h"

#include <QCoreApplication>
#include <QFileInfo>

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
        const QString path = localFile_(index);
        if (path.isEmpty())
            return result; // nothing to hash: the caller decides what that entry means
        const QFileInfo info(path);
        if (!info.exists())
            return {Result::State::Ready, QStringLiteral("0"), 0, {}};
        if (const std::optional<std::uint32_t> crc = FileCRC32(path, [this] { return Cancelled(); }))
            return {Result::State::Ready, CrcText(*crc), info.size(), {}};
        return result; // given up on: the pass stops or the object is going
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

QString ChecksumsAhead::Checksum(qsizetype index, const QString& localFile) {
    std::exception_ptr error;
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
            return result.text;
        error = std::move(result.error);
    }
    if (error)
        std::rethrow_exception(error);
    if (!QFileInfo::exists(localFile))
        return QStringLiteral("0");
    if (const std::optional<std::uint32_t> crc = FileCRC32(localFile, [this] { return Cancelled(); }))
        return CrcText(*crc);
    throw Error(QCoreApplication::translate("ChecksumsAhead", "stopped"));
}

} // namespace orvane
