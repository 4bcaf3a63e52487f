#include "update/verify/checksums_ahead.h"

#include "update/crypto/crc.h"

#include <QFileInfo>

#include <algorithm>
#include <exception>

namespace orvane {

namespace {
constexpr qsizetype AheadEntries = 8;
constexpr qint64 AheadBytes = qint64(256) << 20;
} // namespace

ChecksumsAhead::ChecksumsAhead(qsizetype count, std::function<QString(qsizetype)> localFile)
    : count_(count), localFile_(std::move(localFile)), results_(std::size_t(std::max<qsizetype>(count, 0))) {
    for (Hasher& hasher : hashers_)
        hasher.thread = std::thread([this, &hasher] { Run(hasher); });
}

ChecksumsAhead::~ChecksumsAhead() {
    {
        const std::lock_guard lock(mutex_);
        quit_ = true;
        for (Hasher& hasher : hashers_)
            hasher.abandon = true;
    }
    changed_.notify_all();
    for (Hasher& hasher : hashers_)
        hasher.thread.join();
}

bool ChecksumsAhead::MayStart() const {
    return !paused_ && next_ < count_ && next_ <= current_ + AheadEntries &&
           (next_ == current_ || aheadBytes_ < AheadBytes);
}

bool ChecksumsAhead::Hashing(qsizetype index) const {
    return std::any_of(hashers_.begin(), hashers_.end(),
                       [index](const Hasher& hasher) { return hasher.busy == index; });
}

void ChecksumsAhead::Drop(qsizetype after) {
    ++generation_;
    for (qsizetype j = after + 1; j < count_; ++j)
        results_[std::size_t(j)] = Result{};
    aheadBytes_ = 0;
    next_ = std::min(next_, after + 1);
    for (Hasher& hasher : hashers_) {
        if (hasher.busy > after)
            hasher.abandon = true;
    }
}

void ChecksumsAhead::Run(Hasher& hasher) {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return quit_ || MayStart(); });
        if (quit_)
            return;
        const qsizetype index = next_++;
        const quint64 generation = generation_;
        hasher.busy = index;
        hasher.abandon = false;
        lock.unlock();

        Result result;
        result.state = Result::State::Failed; // the caller hashes it, and raises what there is to raise
        try {
            const QString path = localFile_(index);
            if (!path.isEmpty()) {
                const QFileInfo info(path);
                if (!info.exists()) {
                    result = {Result::State::Ready, QStringLiteral("0"), 0};
                } else if (const std::optional<std::uint32_t> crc = FileCRC32(path, hasher.abandon)) {
                    result = {Result::State::Ready, CrcText(*crc), info.size()};
                }
            }
        } catch (...) {
        }

        lock.lock();
        hasher.busy = -1;
        if (generation == generation_) {
            if (result.state == Result::State::Ready && index > current_)
                aheadBytes_ += result.bytes;
            results_[std::size_t(index)] = std::move(result);
        }
        changed_.notify_all();
    }
}

QString ChecksumsAhead::Checksum(qsizetype index, const QString& localFile) {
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
        if (results_[std::size_t(index)].state == Result::State::Ready)
            return results_[std::size_t(index)].text;
    }
    return LocalCrcText(localFile);
}

void ChecksumsAhead::FilesChanging(qsizetype index) {
    {
        const std::lock_guard lock(mutex_);
        paused_ = true;
        Drop(index);
    }
    changed_.notify_all();
}

void ChecksumsAhead::FilesChanged(qsizetype index) {
    {
        const std::lock_guard lock(mutex_);
        paused_ = false;
        Drop(index); // a hash that was running meanwhile saw files half written
    }
    changed_.notify_all();
}

} // namespace orvane
