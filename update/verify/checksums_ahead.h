#pragma once

#include "update/verify/ranged_crc.h"
#include "util/thread_start.h"

#include <QString>
#include <QtGlobal>

#include <array>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace orvane {

// Hashes the local files of the next entries of a pass's check on threads of its own
// ("orvane-hash-ahead", two: reading and hashing a file takes longer than reading it, so one thread
// alone would hold the pass back; a large file is split further between helpers, see GameFileCRC32), while
// the pass's thread compares each checksum with the manifest and hands its steps to the window. The pass
// checks every entry before it fetches anything, so no file changes under the hashers. Looks no further than
// a few dozen entries and a bounded number of bytes ahead, so that a pass stopped part way has read little
// in vain. Many small files cost few thread hand-offs: the hashers are woken again only once the caller has
// taken half of what lay ahead (or needs them), and a caller that has to wait is woken once several
// results are in.
//
// Made, asked and destroyed on one thread, the pass's; `localFile` runs on the hashers, and on the pass's
// thread only for an entry they did not take. Links and anything but plain files are never read.
class ChecksumsAhead final {
    Q_DISABLE_COPY_MOVE(ChecksumsAhead)

public:
    // `localFile(i)`: the native path of entry i's file, or an empty string when entry i has none to
    // check. Called on the hashing threads; it must not touch the window. `stop`, when given, is the
    // pass's stop request: once it is raised no file is read further, here or on the threads. `start`
    // starts each hasher; when one cannot be started, those started are stopped and joined and its error
    // is raised here.
    ChecksumsAhead(qsizetype count, std::function<QString(qsizetype)> localFile,
                   const std::atomic<bool>* stop = nullptr, const ThreadStarter& start = StartThread);
    // Gives up the files in hand between two reads and waits for the threads.
    ~ChecksumsAhead();

    // Entry `index`'s file, as `localFile` gave it once, and its checksum's text form ("0" for a missing
    // file).
    struct Checked {
        QString file;
        QString text;
    };

    // Entry `index`'s file and checksum, from the threads when they have it, computed here otherwise.
    // Raises what `localFile` or hashing the file raised, on whichever thread it ran (IoError for a file
    // that cannot be read), and Error when the stop request cut it short. Entries are asked for in order.
    Checked Checksum(qsizetype index);

private:
    struct Result {
        enum class State { Pending, Ready, Failed } state = State::Pending;
        QString file; // what localFile_ gave, once known
        QString text;
        qint64 bytes = 0;
        std::exception_ptr error; // Failed: what hashing raised; none when the caller is to hash it
    };

    // What one hashing thread has in hand.
    struct Hasher {
        qsizetype busy = -1; // the entry being hashed
        std::jthread thread;
    };

    void Run(Hasher& hasher);
    Result Hash(qsizetype index, std::span<unsigned char> buffer) const;
    bool Cancelled() const;
    void StopAndJoin();
    bool MayStart() const;                   // with mutex_ held
    bool Hashing(qsizetype index) const;     // with mutex_ held
    bool CallerMayGo() const;                // with mutex_ held
    void WakeHashers(bool evenWithin) const; // with mutex_ held

    const qsizetype count_;
    const std::function<QString(qsizetype)> localFile_;
    const std::atomic<bool>* const stop_;
    const CrcRanges ranges_;                     // worked out once: it asks the system
    std::atomic<bool> quitting_{false};          // read by the hashers between two reads of a file
    std::mutex mutex_;                           // guards everything below but the threads themselves
    mutable std::condition_variable forHashers_; // a step of the caller, or the end
    std::condition_variable forCaller_;          // results the waiting caller needs, or the end
    std::vector<Result> results_;
    qsizetype current_ = 0;     // the entry the caller has in hand
    qsizetype next_ = 0;        // the next entry a thread takes
    qint64 aheadBytes_ = 0;     // bytes of ready results beyond current_
    int idle_ = 0;              // hashers waiting for room ahead
    bool idleForBytes_ = false; // the last to wait waits for bytes ahead to be taken, not entries
    bool callerWaits_ = false;  // the caller waits for results from current_ on
    bool quit_ = false;
    std::array<Hasher, 2> hashers_;
};

} // namespace orvane
