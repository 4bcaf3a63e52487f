#pragma once

#include "update/net/curl_handle.h"
#include "update/net/mirror_list.h"
#include "update/net/retry_policy.h"
#include "update/net/transfer_parallelism.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <vector>

namespace orvane {

// The two calls of curl's multi interface the transfer thread loops on; tests put faults in their place.
struct MultiCalls {
    std::function<CURLMcode(CURLM*, int* running)> perform = curl_multi_perform;
    std::function<CURLMcode(CURLM*, int timeoutMs)> poll = [](CURLM* multi, int timeoutMs) {
        return curl_multi_poll(multi, nullptr, 0, timeoutMs, nullptr);
    };
};

// What a queue fetches ahead of its caller at most, besides the request being taken.
inline constexpr qint64 TransferAheadLimit = qint64(256) << 20;

// How the archives of a pass are fetched.
struct TransferSettings {
    int maxConnections = 8;       // transfers at once at most, 1 to 16 (see TransferParallelism)
    qint64 maxBytesPerSecond = 0; // all transfers together; 0 for no limit
    RetryPolicy retry;
    // A transfer whose average speed since its first byte falls below this, once averageAfterMs have
    // passed since that byte, is given up on as a passing fault (another attempt or mirror): a server
    // that drips just above the floor would otherwise hold a pass for hours. 0 turns it off; under a
    // speed limit it is at most half of what each transfer may have.
    qint64 minAverageBytesPerSecond = 16 * 1024;
    int averageAfterMs = 30000;
    // How long the manifest's download may take, every source and attempt together; 0 for no bound.
    int manifestDeadlineMs = 3 * 60 * 1000;
    // When every request of the queue still open fails, whatever its mirrors do; none: no such bound.
    std::optional<std::chrono::steady_clock::time_point> endsBy = {};
    MultiCalls multi;
    // Raised, every queue made with these settings is paused as by pause() until it is lowered again:
    // the switch a session hands the queues of its running pass. None: only pause() pauses.
    std::shared_ptr<const std::atomic<bool>> paused = {};
    // The server errors every queue of one pass has met (its mirror lists share it): an address that
    // one queue found in trouble rests for all of them. None: each list keeps its own.
    std::shared_ptr<ServerHealth> serverHealth = {};
};

// One file to fetch from whichever mirror answers well.
struct TransferRequest {
    QString path; // appended to a mirror's base address
    // Where the file goes ("<file>.utmp"): asked for on the transfer thread when its first attempt
    // begins, so folders are made only for files that are fetched. A raise fails the request.
    std::function<QString()> destination;
    qint64 maxBytes = -1;     // the body may not be longer; -1 for no bound
    qint64 expectedBytes = 0; // about how big it is, for the bound on what is fetched ahead
    // Each piece of the body as it is written, with its offset in the file: 0 again when a server sent
    // the whole body where a part was asked for. Called on the transfer thread.
    std::function<void(qint64 offset, const char* data, qsizetype length)> chunk = {};
    // More request headers ("Name: value"), sent with every attempt: a conditional request's validators.
    // A 304 to such a request completes it without a body (TransferOutcome::notModified).
    QList<QByteArray> headers = {};
    // Asks for a compressed transfer in any encoding curl decodes; maxBytes bounds the decoded body. Such
    // a body is never continued with a range: a broken one starts over.
    bool compressed = false;
};

// One request to one server, for the record of the pass.
struct TransferAttempt {
    QString url;
    long httpStatus = 0; // 0 when no answer came
    qint64 bytes = 0;    // of the body received
};

struct TransferOutcome {
    // Stopped only by the window's stop request (or the queue's end): any other end is Failed, with a cause.
    enum class State { Complete, Failed, Stopped };
    State state = State::Stopped;
    QString cause;            // Failed: why, in words a player can act on
    std::exception_ptr error; // Failed here rather than on the network (a file that cannot be written)
    QString destination;      // the file, once its first attempt began
    qsizetype mirror = -1;    // Complete: the mirror that sent it
    bool notModified = false; // Complete: a 304 to the request's validators; nothing was written
    QByteArray etag;          // Complete: the answer's validators, as sent
    QByteArray lastModified;
    std::vector<TransferAttempt> attempts;

    bool complete() const { return state == State::Complete; }
};

// Fetches a list of files on a thread of its own over the libcurl multi interface: several at once
// (HTTP/2 streams over one connection when the server offers them), as many as the latency the queue
// sees calls for within the settings' maxConnections (TransferParallelism), in the order given, running
// ahead of the caller, who takes the results in the same order. What is fetched but not yet taken is bounded,
// so disk and memory use do not grow with the length of the list.
//
// Every transfer keeps the launcher's rules (SetTransferRules): https never falls back to http, the body is
// bounded, a server slower than 1 KiB/s for 60 s is given up on, and so is one whose average since the
// first byte falls below the settings' bound; a link at the destination is never
// followed. A body that breaks off is kept with a ResumeRecord when the server named a validator, and
// the next attempt (here or in a later run) asks for the rest with Range and If-Range. Passing faults
// are tried again with growing, spread waits (a server's Retry-After plus up to half again); refusals move
// on to the next mirror. A server that answers nothing but server errors, twice as many in a row as the
// queue has files (at least 3), is not asked again by the queue: every request left fails at once with
// its last cause. Once the settings' endsBy passes, every request still open fails, whatever its mirrors
// do. A stop request ends every
// transfer and every wait at once, keeping what arrived. A pause ends the running transfers the same way
// but keeps their requests: none starts and no retry is made until the queue is resumed, when each
// continues with Range where its part ended.
//
// Threads: the constructor, take() and again() are the caller's (the pass's thread); pause(), resume()
// and paused() any thread; the callbacks run on the queue's own thread.
class TransferQueue final {
    Q_DISABLE_COPY_MOVE(TransferQueue)

public:
    // `received` is called on the transfer thread with every piece of body written.
    TransferQueue(std::vector<TransferRequest> requests, MirrorList mirrors, TransferSettings settings,
                  QString userAgent, const std::atomic<bool>& stop, std::function<void(qint64)> received);
    // Ends the transfers still running (their partial files stay) and waits for the thread.
    ~TransferQueue();

    // Waits for request `index` to end and returns how; requests are taken in order. Stopped on a stop
    // request.
    TransferOutcome take(std::size_t index);
    // Fetches request `index`, already taken, once more from a mirror that has not sent it yet (what it
    // sent did not match). False when no mirror is left.
    bool again(std::size_t index, qsizetype badMirror);
    // Ends every running transfer within one look of the transfer thread (100 ms), keeping its partial
    // file and resume record as a stop does, and starts nothing until resume(). take() keeps waiting;
    // a stop request still ends everything. Any thread.
    void pause();
    // Lets the queue go on: what pause() ended is asked for again first, each with Range. Any thread.
    void resume();
    // Paused by pause() or by the settings' switch. Any thread.
    bool paused() const;

private:
    struct Job;
    class Active;

    bool stopping() const;
    void run();
    void startWhatMay();
    // With mutex_ held: the next request that may start, or -1.
    std::ptrdiff_t nextToStart(MirrorList::Clock::time_point now);
    void begin(std::size_t index);
    void start(std::size_t index, const QString& destination, const std::vector<qsizetype>& excluded);
    void finish(Active& active, CURLcode result);
    // How long a transfer that brought its whole body waited for the answer and took to receive it.
    void noteTimes(CURL* easy);
    // The attempt brought the whole file (`length` bytes): its file is closed and the request concluded.
    void completeWhole(Active& active, qint64 length, bool emptyBody);
    // A 304 to a conditional request: nothing was fetched, and nothing is kept.
    void completeNotModified(Active& active);
    // The attempt ended short: what arrived is kept when it can be continued, then tried again.
    void failedAttempt(Active& active, CURLcode result, long status);
    // Another attempt later (the same mirror after a wait, or the next one), or the request fails with
    // `cause` once no attempt or mirror is left. A run of server errors (`status` 5xx) puts its mirror
    // down for every request of the queue.
    void retryOrGiveUp(const Active& active, FailureAction action, bool startOver, long status,
                       const QString& cause);
    void conclude(std::size_t index, TransferOutcome outcome, qint64 bytes);
    // Concludes a request that failed here rather than on the network. The error is moved in, so the
    // thread that takes the outcome holds its only reference.
    void concludeFailed(std::size_t index, std::exception_ptr error);
    void retryLater(std::size_t index, int delayMs);
    int pollMs();
    // Ends every transfer still running, keeping what can be continued. Requests not yet done end Stopped,
    // or Failed with `cause` when the transfer thread itself could not go on.
    void stopAll(const QString& cause = {});
    // Closes a transfer ended before its time: what arrived is kept when it can be continued. Records
    // the attempt.
    void keepOrDrop(Active& active);
    // A pause: every running transfer ends as on a stop, its request waiting to be asked for again.
    void suspendAll();

    const TransferSettings settings_;
    const QString userAgent_;
    const std::atomic<bool>& stop_;
    const std::function<void(qint64)> received_;
    const int connections_; // the most at once: connections, or streams over HTTP/2
    const qint64 perTransferSpeed_;
    const qint64 minAverageSpeed_; // 0: no bound on a transfer's average
    MirrorList mirrors_;           // the transfer thread's
    const qsizetype mirrorCount_;
    std::mt19937 random_;
    MultiHandle multi_;
    std::vector<std::unique_ptr<Active>> active_; // the transfer thread's
    TransferParallelism parallelism_;             // the transfer thread's

    std::mutex mutex_;
    std::condition_variable done_;
    std::vector<Job> jobs_;
    std::vector<std::pair<MirrorList::Clock::time_point, std::size_t>> retries_;
    std::size_t nextFresh_ = 0;
    std::size_t taken_ = 0;
    qint64 aheadBytes_ = 0; // fetched or being fetched and not yet taken
    std::atomic<bool> quit_{false};
    std::atomic<bool> paused_{false};

    std::thread thread_;
};

} // namespace orvane
