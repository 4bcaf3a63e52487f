#pragma once

#include <QString>
#include <QtGlobal>

#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace orvane {

// Hashes the local files of the next few entries of a pass on threads of its own (two: reading and
// hashing a file takes longer than reading it, so one thread alone would hold the pass back), while the
// worker hands its steps to the window. A result is used only when no
// download or unpack happened since its file was hashed; anything else is hashed by the caller as
// before. Looks no further than a few entries and a bounded number of bytes, so that a pass that turns
// out to update files wastes little.
class ChecksumsAhead final {
    Q_DISABLE_COPY_MOVE(ChecksumsAhead)

public:
    // `localFile(i)`: the native path of entry i's file, or an empty string when entry i has none to
    // check. Called on the hashing thread; it must not touch the window.
    ChecksumsAhead(qsizetype count, std::function<QString(qsizetype)> localFile);
    // Gives up the files in hand between two reads and waits for the threads.
    ~ChecksumsAhead();

    // The checksum's text form of entry `index`'s file `localFile` ("0" for a missing file), from the
    // threads when they have it, computed here otherwise. Raises as FileCRC32 does. Entries are asked for
    // in order.
    QString Checksum(qsizetype index, const QString& localFile);

    // Entry `index` is about to change files on disk: nothing is hashed until FilesChanged, and what
    // was hashed beyond `index` is dropped.
    void FilesChanging(qsizetype index);
    // Its changes are done: hashing goes on after `index`.
    void FilesChanged(qsizetype index);

private:
    struct Result {
        enum class State { Pending, Ready, Failed } state = State::Pending;
        QString text;
        qint64 bytes = 0;
    };

    // What one hashing thread has in hand.
    struct Hasher {
        qsizetype busy = -1;              // the entry being hashed
        std::atomic<bool> abandon{false}; // that entry's file is no longer wanted
        std::thread thread;
    };

    void Run(Hasher& hasher);
    bool MayStart() const;               // with mutex_ held
    bool Hashing(qsizetype index) const; // with mutex_ held
    void Drop(qsizetype after);          // with mutex_ held

    const qsizetype count_;
    const std::function<QString(qsizetype)> localFile_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Result> results_;
    qsizetype current_ = 0; // the entry the caller has in hand
    qsizetype next_ = 0;    // the next entry a thread takes
    qint64 aheadBytes_ = 0; // bytes of ready results beyond current_
    quint64 generation_ = 0;
    bool paused_ = false;
    bool quit_ = false;
    std::array<Hasher, 2> hashers_;
};

} // namespace orvane
