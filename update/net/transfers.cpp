#include "update/net/transfers.h"

#include "update/net/download.h"
#include "update/net/partial_file.h"
#include "update/net/resume_record.h"
#include "util/errors.h"
#include "util/file_ops.h"
#include "util/thread_name.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string_view>
#include <unistd.h>

namespace orvane {

namespace {

using Clock = MirrorList::Clock;

constexpr std::size_t ChunkSize = 1024;
// How long the transfer thread goes without looking at the stop request.
constexpr int StopPollMs = 100;
// How much may be fetched ahead of the caller, in bytes of archives (at least the one it waits for).
constexpr qint64 AheadLimit = TransferAheadLimit;
// Below this each transfer would come close to the speed floor under a speed limit.
constexpr qint64 MinBytesPerSecondEach = 4096;
// How much of an error page is read before the connection is dropped.
constexpr qint64 ErrorBodyLimit = 64 * 1024;

void Remove(const QString& path) {
    RemoveRaw(path);
}

// The value of header `name` in `line` ("Name: value\r\n"), or none.
std::optional<QByteArray> HeaderValue(std::string_view line, std::string_view name) {
    if (line.size() <= name.size() || line[name.size()] != ':')
        return std::nullopt;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(line[i])) != name[i])
            return std::nullopt;
    }
    return QByteArray(line.data() + name.size() + 1, qsizetype(line.size() - name.size() - 1)).trimmed();
}

// "bytes <first>-<last>/<total>": first and total, or none.
std::optional<std::pair<qint64, qint64>> ParseContentRange(const QByteArray& value) {
    if (!value.startsWith("bytes "))
        return std::nullopt;
    const QByteArray rest = value.mid(6);
    const qsizetype dash = rest.indexOf('-');
    const qsizetype slash = rest.indexOf('/');
    if (dash <= 0 || slash <= dash)
        return std::nullopt;
    bool okFirst = false;
    bool okLast = false;
    bool okTotal = false;
    const qint64 first = rest.left(dash).toLongLong(&okFirst);
    const qint64 last = rest.mid(dash + 1, slash - dash - 1).toLongLong(&okLast);
    const qint64 total = rest.mid(slash + 1).toLongLong(&okTotal);
    if (!okFirst || !okLast || !okTotal || first < 0 || last < first || total <= last)
        return std::nullopt;
    return std::pair{first, total};
}

} // namespace

struct TransferQueue::Job {
    TransferRequest request;
    enum class State { Waiting, Active, Done } state = State::Waiting;
    QString destination;
    std::vector<qsizetype> excluded; // mirrors that will not give it
    int attempts = 0;
    qint64 aheadBytes = 0; // its share of aheadBytes_
    std::vector<TransferAttempt> record;
    TransferOutcome outcome;
};

// One attempt under way: the request to one mirror and the file it writes.
class TransferQueue::Active final {
    Q_DISABLE_COPY_MOVE(Active)

public:
    Active(TransferQueue& queue, std::size_t index, const TransferRequest& request)
        : queue(queue), index(index), request(request) {}

    TransferQueue& queue;
    const std::size_t index;
    const TransferRequest& request;
    qsizetype mirror = -1;
    QString url;
    QString destination;
    QString recordPath;
    EasyHandle easy;
    HeaderList headers;
    PartialFile file;
    std::optional<ResumeRecord> resumed; // the record of the part this attempt continues
    qint64 resumeFrom = 0;
    qint64 offset = 0;  // where the body being received begins in the file
    qint64 written = 0; // bytes of body this attempt
    qint64 total = -1;  // the whole file's length, once known
    bool bodyStarted = false;
    bool headersEnded = false;
    bool errorAnswer = false; // the final answer's status is not a success: its body is dropped
    qint64 errorBytes = 0;
    bool tooLong = false;
    bool badRange = false;
    bool resumable = false; // what is in the file may be continued later
    std::exception_ptr error;
    QByteArray etag;
    QByteArray lastModified;
    QByteArray contentRange;
    QByteArray retryAfter;
    std::optional<Clock::time_point> firstByte; // of the body, this attempt
    QString slowCause; // the average speed fell below the bound: why the attempt was ended

    static size_t onHeader(char* data, size_t size, size_t count, void* self) {
        auto& active = *static_cast<Active*>(self);
        const std::size_t length = size * count;
        const std::string_view line(data, length);
        if (line.starts_with("HTTP/")) {
            // a new answer (after a redirection or an interim one)
            active.headersEnded = false;
            active.etag.clear();
            active.lastModified.clear();
            active.contentRange.clear();
            active.retryAfter.clear();
        } else if (line == "\r\n" || line == "\n") {
            active.headersEnded = true;
        } else if (auto value = HeaderValue(line, "etag")) {
            active.etag = *value;
        } else if (auto modified = HeaderValue(line, "last-modified")) {
            active.lastModified = *modified;
        } else if (auto range = HeaderValue(line, "content-range")) {
            active.contentRange = *range;
        } else if (auto after = HeaderValue(line, "retry-after")) {
            active.retryAfter = *after;
        }
        return length;
    }

    static size_t onData(char* data, size_t size, size_t count, void* self) {
        auto& active = *static_cast<Active*>(self);
        const std::size_t length = size * count;
        try {
            if (!active.bodyStarted && !active.startBody())
                return 0;
            if (active.errorAnswer) {
                // the page a server sends with its error is read a little way, never kept
                active.errorBytes += qint64(length);
                return active.errorBytes > ErrorBodyLimit ? 0 : length;
            }
            if (!active.firstByte)
                active.firstByte = Clock::now();
            const qint64 bound = active.request.maxBytes;
            if (bound >= 0 && active.offset + active.written + qint64(length) > bound) {
                active.tooLong = true;
                return 0;
            }
            // the data hook takes what curl gave at once: a hasher's cost is per call, not per byte
            if (active.request.chunk)
                active.request.chunk(active.offset + active.written, data, qsizetype(length));
            for (std::size_t at = 0; at < length; at += ChunkSize) {
                const std::size_t piece = std::min(ChunkSize, length - at);
                active.file.append(data + at, piece);
                active.written += qint64(piece);
                if (active.queue.received_)
                    active.queue.received_(qint64(piece));
                if (active.queue.stopping())
                    return 0;
            }
        } catch (...) {
            active.error = std::current_exception();
            return 0;
        }
        return length;
    }

    // Called while the transfer waits too, so a stop also ends a transfer that receives nothing.
    static int onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        auto& active = *static_cast<Active*>(self);
        return active.queue.stopping() || active.tooSlow() ? 1 : 0;
    }

    // Whether the body's average since its first byte has fallen below the queue's bound, once that
    // byte is old enough to judge by; the cause is kept for the attempt's end.
    bool tooSlow() {
        const qint64 bound = queue.minAverageSpeed_;
        if (bound <= 0 || !firstByte)
            return false;
        const qint64 elapsedMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - *firstByte).count();
        if (elapsedMs < queue.settings_.averageAfterMs || elapsedMs <= 0 ||
            written * 1000 >= bound * elapsedMs)
            return false;
        slowCause = SlowTransferCause(url, written, elapsedMs, bound);
        return true;
    }

    // The first body bytes of the final answer: the part asked for continues the file, a whole body
    // starts it over. False when the answer does not fit the request.
    bool startBody() {
        bodyStarted = true;
        long status = 0;
        curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
        if (status < 200 || status > 299) {
            errorAnswer = true;
            return true;
        }
        if (status == 206) {
            const auto range = ParseContentRange(contentRange);
            if (resumeFrom == 0 || !range || range->first != resumeFrom || range->second != resumed->size) {
                badRange = true; // a part that was not asked for
                return false;
            }
            offset = resumeFrom;
            total = range->second;
            return true;
        }
        // the whole body: the server has another version, or does not serve parts
        file.create(destination);
        offset = 0;
        curl_off_t length = -1;
        curl_easy_getinfo(easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        total = qint64(length);
        if (request.maxBytes >= 0 && total > request.maxBytes) {
            tooLong = true;
            return false;
        }
        // a compressed body's length says nothing of the decoded one, and its parts cannot be continued
        if (request.compressed)
            total = -1;
        // only a strong validator names one exact version of the bytes
        const QByteArray validator =
            etag.startsWith('"') && etag.endsWith('"') && etag.size() >= 2 ? etag : lastModified;
        resumable = total > 0 && !validator.isEmpty();
        if (resumable) {
            ResumeRecord{url, total, QString::fromLatin1(validator)}.save(recordPath);
        } else {
            Remove(recordPath);
        }
        if (request.chunk && resumeFrom > 0)
            request.chunk(0, nullptr, 0); // what was there is gone
        return true;
    }
};

TransferQueue::TransferQueue(std::vector<TransferRequest> requests, MirrorList mirrors,
                             TransferSettings settings, QString userAgent, const std::atomic<bool>& stop,
                             std::function<void(qint64)> received)
    : settings_(settings), userAgent_(std::move(userAgent)), stop_(stop), received_(std::move(received)),
      connections_(int(std::clamp<qint64>(
          settings.maxBytesPerSecond > 0 ? settings.maxBytesPerSecond / MinBytesPerSecondEach : 16, 1,
          std::clamp(settings.maxConnections, 1, 16)))),
      perTransferSpeed_(settings.maxBytesPerSecond > 0
                            ? std::max(settings.maxBytesPerSecond / connections_, MinBytesPerSecondEach)
                            : 0),
      minAverageSpeed_(settings.minAverageBytesPerSecond <= 0 ? 0
                       : perTransferSpeed_ > 0
                           ? std::min(settings.minAverageBytesPerSecond, perTransferSpeed_ / 2)
                           : settings.minAverageBytesPerSecond),
      mirrors_(std::move(mirrors)), mirrorCount_(mirrors_.size()), random_(std::random_device{}()),
      multi_(curl_multi_init()), parallelism_(connections_, perTransferSpeed_ > 0) {
    if (!multi_)
        throw Error(QCoreApplication::translate("Transfers", "The download could not be started"));
    curl_multi_setopt(multi_.get(), CURLMOPT_PIPELINING, long(CURLPIPE_MULTIPLEX));
    curl_multi_setopt(multi_.get(), CURLMOPT_MAX_HOST_CONNECTIONS, long(connections_));
    curl_multi_setopt(multi_.get(), CURLMOPT_MAX_TOTAL_CONNECTIONS, long(connections_));
    // during an outage a server hears about two requests per file, however many attempts each may make
    // (those under way when the limit is reached included: as many as the queue starts with, since
    // failed transfers never add to them)
    mirrors_.setServerErrorLimit(
        int(std::clamp<qint64>(2 * qint64(requests.size()) - (parallelism_.limit() - 1), 3, 1 << 20)));
    jobs_.resize(requests.size());
    for (std::size_t i = 0; i < requests.size(); ++i)
        jobs_[i].request = std::move(requests[i]);
    thread_ = std::thread([this] { run(); });
}

TransferQueue::~TransferQueue() {
    quit_ = true;
    curl_multi_wakeup(multi_.get());
    thread_.join();
}

bool TransferQueue::stopping() const {
    return quit_.load() || stop_.load();
}

TransferOutcome TransferQueue::take(std::size_t index) {
    TransferOutcome outcome;
    {
        std::unique_lock lock(mutex_);
        Job& job = jobs_[index];
        while (job.state != Job::State::Done && !stop_.load())
            done_.wait_for(lock, std::chrono::milliseconds(StopPollMs));
        if (job.state != Job::State::Done)
            return outcome; // stopped
        outcome = std::move(job.outcome);
        job.outcome = {};
        aheadBytes_ -= job.aheadBytes;
        job.aheadBytes = 0;
        taken_ = std::max(taken_, index + 1);
    }
    curl_multi_wakeup(multi_.get()); // room for the next one
    return outcome;
}

bool TransferQueue::again(std::size_t index, qsizetype badMirror) {
    if (settings_.endsBy && Clock::now() >= *settings_.endsBy)
        return false; // the transfer thread has ended every request
    {
        const std::lock_guard lock(mutex_);
        Job& job = jobs_[index];
        if (badMirror >= 0 &&
            std::find(job.excluded.begin(), job.excluded.end(), badMirror) == job.excluded.end())
            job.excluded.push_back(badMirror);
        if (qsizetype(job.excluded.size()) >= mirrorCount_)
            return false;
        job.state = Job::State::Waiting;
        retries_.emplace_back(Clock::now(), index);
    }
    curl_multi_wakeup(multi_.get());
    return true;
}

void TransferQueue::pause() {
    paused_ = true;
    curl_multi_wakeup(multi_.get());
}

void TransferQueue::resume() {
    paused_ = false;
    curl_multi_wakeup(multi_.get());
}

bool TransferQueue::paused() const {
    return paused_.load() || (settings_.paused && settings_.paused->load());
}

void TransferQueue::run() {
    NameThisThread("orvane-net");
    // a multi interface that fails cannot go on: every request still open fails with the reason, so
    // that no pass takes the end of this thread for the window's stop
    const auto failed = [](CURLMcode code) {
        return QCoreApplication::translate("Transfers", "The download failed: %1")
            .arg(QString::fromUtf8(curl_multi_strerror(code)));
    };
    while (!stopping()) {
        if (settings_.endsBy && Clock::now() >= *settings_.endsBy)
            return stopAll(QCoreApplication::translate("Transfers", "the download did not end in time"));
        if (paused())
            suspendAll();
        else
            startWhatMay();
        int running = 0;
        if (const CURLMcode code = settings_.multi.perform(multi_.get(), &running); code != CURLM_OK)
            return stopAll(failed(code));
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_.get(), &left)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            CURL* const easy = message->easy_handle;
            const CURLcode result = message->data.result;
            const auto found = std::find_if(active_.begin(), active_.end(), [easy](const auto& active) {
                return active->easy.get() == easy;
            });
            if (found == active_.end())
                continue;
            const std::unique_ptr<Active> active = std::move(*found);
            active_.erase(found);
            finish(*active, result);
        }
        if (stopping())
            break;
        if (const CURLMcode code = settings_.multi.poll(multi_.get(), pollMs()); code != CURLM_OK)
            return stopAll(failed(code));
    }
    stopAll();
}

void TransferQueue::startWhatMay() {
    while (active_.size() < std::size_t(parallelism_.limit()) && !stopping()) {
        std::ptrdiff_t next = -1;
        {
            const std::lock_guard lock(mutex_);
            next = nextToStart(Clock::now());
        }
        if (next < 0)
            return;
        begin(std::size_t(next));
    }
}

std::ptrdiff_t TransferQueue::nextToStart(Clock::time_point now) {
    // a retry that is due goes first, the earliest request first
    auto due = retries_.end();
    for (auto it = retries_.begin(); it != retries_.end(); ++it) {
        if (it->first <= now && (due == retries_.end() || it->second < due->second))
            due = it;
    }
    if (due != retries_.end()) {
        const std::size_t index = due->second;
        retries_.erase(due);
        jobs_[index].state = Job::State::Active;
        return std::ptrdiff_t(index);
    }
    if (nextFresh_ >= jobs_.size() || (aheadBytes_ >= AheadLimit && nextFresh_ != taken_))
        return -1;
    const std::size_t index = nextFresh_++;
    Job& job = jobs_[index];
    job.state = Job::State::Active;
    job.aheadBytes = std::max<qint64>(job.request.expectedBytes, 0);
    aheadBytes_ += job.aheadBytes;
    return std::ptrdiff_t(index);
}

void TransferQueue::begin(std::size_t index) {
    Job& job = jobs_[index]; // its request never changes; the rest only under the lock
    QString destination;
    std::vector<qsizetype> excluded;
    {
        const std::lock_guard lock(mutex_);
        destination = job.destination;
        excluded = job.excluded;
    }
    // a server that kept answering with errors is not asked for the rest of the list either
    if (!mirrors_.downCause().isEmpty() && mirrors_.pick(excluded, Clock::now()) < 0) {
        TransferOutcome failed;
        failed.state = TransferOutcome::State::Failed;
        failed.cause = mirrors_.downCause();
        return conclude(index, std::move(failed), 0);
    }
    // a failure is concluded once its catch block has ended, so that this thread keeps no reference
    // to the exception it hands over
    std::exception_ptr error;
    if (destination.isEmpty()) {
        try {
            destination = job.request.destination();
        } catch (...) {
            error = std::current_exception();
        }
        if (error)
            return concludeFailed(index, std::move(error));
        const std::lock_guard lock(mutex_);
        job.destination = destination;
    }

    try {
        start(index, destination, excluded);
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        concludeFailed(index, std::move(error));
}

void TransferQueue::start(std::size_t index, const QString& destination,
                          const std::vector<qsizetype>& excluded) {
    const Job& job = jobs_[index];
    auto active = std::make_unique<Active>(*this, index, job.request);
    active->mirror = mirrors_.pick(excluded, Clock::now());
    if (active->mirror < 0)
        throw Error(QCoreApplication::translate("Transfers", "no mirror is left to ask for %1")
                        .arg(job.request.path));
    active->url = mirrors_.base(active->mirror) + job.request.path;
    active->destination = destination;
    active->recordPath = ResumeRecordPath(destination);

    // a part fetched earlier from this very address continues, if the server still has that version
    const std::optional<ResumeRecord> record = ResumeRecord::load(active->recordPath);
    FileStatus info;
    const bool partial = StatusAt(destination, info) && info.kind == NameKind::File && info.size > 0;
    if (!job.request.compressed && record && partial && record->url == active->url &&
        info.size <= record->size && (job.request.maxBytes < 0 || record->size <= job.request.maxBytes) &&
        active->file.continueAt(destination, info.size)) {
        active->resumed = record;
        active->resumeFrom = info.size;
        active->resumable = true;
    } else {
        Remove(destination);
        Remove(active->recordPath);
    }

    active->easy.reset(curl_easy_init());
    CURL* const e = active->easy.get();
    if (e == nullptr)
        throw Error(QCoreApplication::translate("Transfers", "The download could not be started"));
    SetTransferRules(e, active->url, userAgent_, job.request.maxBytes);
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_2TLS));
    curl_easy_setopt(e, CURLOPT_PIPEWAIT, 1L);
    if (perTransferSpeed_ > 0)
        curl_easy_setopt(e, CURLOPT_MAX_RECV_SPEED_LARGE, curl_off_t(perTransferSpeed_));
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Active::onData);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, active.get());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Active::onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, active.get());
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Active::onProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, active.get());
    if (job.request.compressed)
        curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, ""); // every encoding this curl decodes
    curl_slist* headers = nullptr;
    for (const QByteArray& header : job.request.headers)
        headers = curl_slist_append(headers, header.constData());
    if (active->resumeFrom > 0) {
        const QByteArray range = QByteArray::number(active->resumeFrom) + '-';
        curl_easy_setopt(e, CURLOPT_RANGE, range.constData());
        const QByteArray ifRange = "If-Range: " + active->resumed->validator.toLatin1();
        headers = curl_slist_append(headers, ifRange.constData());
    }
    active->headers.reset(headers);
    if (headers != nullptr)
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers);
    if (curl_multi_add_handle(multi_.get(), e) != CURLM_OK)
        throw Error(QCoreApplication::translate("Transfers", "The download could not be started"));
    active_.push_back(std::move(active));
}

namespace {

// What an attempt that cannot be continued leaves: nothing.
template <typename Active> void DropFile(Active& active) {
    active.file.discard();
    Remove(active.destination);
    Remove(active.recordPath);
}

} // namespace

void TransferQueue::finish(Active& active, CURLcode result) {
    curl_multi_remove_handle(multi_.get(), active.easy.get());
    long status = 0;
    curl_easy_getinfo(active.easy.get(), CURLINFO_RESPONSE_CODE, &status);
    {
        const std::lock_guard lock(mutex_);
        jobs_[active.index].record.push_back({active.url, status, active.written});
    }
    if (active.error) {
        DropFile(active);
        return concludeFailed(active.index, std::move(active.error));
    }
    const qint64 length = active.offset + active.written;
    const bool success = status >= 200 && status <= 299 && !active.errorAnswer;
    const bool wholeBody = success && result == CURLE_OK && active.headersEnded && !active.tooLong &&
                           !active.badRange && (active.total < 0 || length == active.total);
    // asked for the rest of a file that was already whole
    const bool wasWhole =
        !wholeBody && status == 416 && active.resumed && active.resumeFrom == active.resumed->size;
    if (wholeBody)
        noteTimes(active.easy.get());
    if (wholeBody || wasWhole)
        return completeWhole(active, wholeBody ? length : active.resumeFrom,
                             wholeBody && !active.bodyStarted);
    if (status == 304 && !active.request.headers.isEmpty() && result == CURLE_OK)
        return completeNotModified(active);
    failedAttempt(active, result, status);
}

void TransferQueue::noteTimes(CURL* easy) {
    curl_off_t firstByte = 0;
    curl_off_t total = 0;
    if (curl_easy_getinfo(easy, CURLINFO_STARTTRANSFER_TIME_T, &firstByte) != CURLE_OK ||
        curl_easy_getinfo(easy, CURLINFO_TOTAL_TIME_T, &total) != CURLE_OK || total < firstByte)
        return;
    parallelism_.finished(TransferParallelism::Duration(firstByte),
                          TransferParallelism::Duration(total - firstByte));
}

void TransferQueue::completeWhole(Active& active, qint64 length, bool emptyBody) {
    std::exception_ptr error;
    try {
        if (emptyBody) {
            active.file.create(active.destination);
            Remove(active.recordPath);
        }
        active.file.close();
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        DropFile(active);
        return concludeFailed(active.index, std::move(error));
    }
    mirrors_.succeeded(active.mirror);
    TransferOutcome complete;
    complete.state = TransferOutcome::State::Complete;
    complete.mirror = active.mirror;
    complete.etag = active.etag;
    complete.lastModified = active.lastModified;
    conclude(active.index, std::move(complete), length);
}

void TransferQueue::completeNotModified(Active& active) {
    DropFile(active);
    mirrors_.succeeded(active.mirror);
    TransferOutcome complete;
    complete.state = TransferOutcome::State::Complete;
    complete.mirror = active.mirror;
    complete.notModified = true;
    complete.etag = active.etag;
    complete.lastModified = active.lastModified;
    conclude(active.index, std::move(complete), 0);
}

void TransferQueue::failedAttempt(Active& active, CURLcode result, long status) {
    CURLcode code = result;
    if (!active.slowCause.isEmpty())
        code = CURLE_OPERATION_TIMEDOUT; // too slow on average: a passing fault, as curl's own time-out
    else if (active.tooLong)
        code = CURLE_FILESIZE_EXCEEDED;
    // a redirection that could not be followed keeps curl's reason (no end, or to an address refused)
    else if (status != 0 && (status < 200 || status > 299) && active.headersEnded &&
             (status >= 400 || result == CURLE_OK || result == CURLE_WRITE_ERROR))
        code = CURLE_HTTP_RETURNED_ERROR;
    else if (result == CURLE_OK || active.badRange)
        code = CURLE_PARTIAL_FILE; // the answer ended before it was whole
    // a refused range or a wrong part leaves a file that cannot be continued: start over at once
    const bool startOver = active.badRange || status == 416;
    const FailureAction action = active.tooLong ? FailureAction::NextMirror
                                 : startOver    ? FailureAction::Retry
                                                : ClassifyFailure(code, status);
    if (active.resumable && !active.tooLong && !startOver) {
        try {
            active.file.close(); // the next attempt asks for the rest
        } catch (...) {
            DropFile(active);
        }
    } else {
        DropFile(active);
    }
    retryOrGiveUp(active, action, startOver, status,
                  !active.slowCause.isEmpty()
                      ? active.slowCause
                      : TransferFailureCause(code, status, active.url, ProxyFor(active.url)));
}

void TransferQueue::retryOrGiveUp(const Active& active, FailureAction action, bool startOver, long status,
                                  const QString& cause) {
    const Clock::time_point now = Clock::now();
    bool give = false;
    {
        const std::lock_guard lock(mutex_);
        Job& job = jobs_[active.index];
        ++job.attempts;
        int delayMs = 0;
        if (action == FailureAction::Retry) {
            mirrors_.failed(active.mirror, now);
            if (status >= 500 && status <= 599)
                mirrors_.serverError(active.mirror, cause);
            const std::optional<int> asked = ParseRetryAfter(
                active.retryAfter, QDateTime::currentDateTimeUtc(), settings_.retry.maxRetryAfterMs);
            // every wait is spread, the one a server asked for too
            const double jitter = std::uniform_real_distribution<double>(0.0, 1.0)(random_);
            delayMs = startOver ? 0
                      : asked   ? RetryAfterMs(*asked, jitter)
                                : BackoffMs(settings_.retry, job.attempts + 1, jitter);
        } else {
            job.excluded.push_back(active.mirror);
        }
        give = job.attempts >= settings_.retry.attempts || mirrors_.pick(job.excluded, now) < 0;
        if (!give) {
            job.state = Job::State::Waiting;
            retries_.emplace_back(now + std::chrono::milliseconds(delayMs), active.index);
        }
    }
    if (give) {
        TransferOutcome failed;
        failed.state = TransferOutcome::State::Failed;
        failed.cause = cause;
        conclude(active.index, std::move(failed), 0);
    }
}

void TransferQueue::concludeFailed(std::size_t index, std::exception_ptr error) {
    TransferOutcome failed;
    failed.state = TransferOutcome::State::Failed;
    failed.error = std::move(error);
    conclude(index, std::move(failed), 0);
}

void TransferQueue::conclude(std::size_t index, TransferOutcome outcome, qint64 bytes) {
    {
        const std::lock_guard lock(mutex_);
        Job& job = jobs_[index];
        job.state = Job::State::Done;
        outcome.destination = job.destination;
        outcome.attempts = std::move(job.record);
        job.record.clear();
        job.outcome = std::move(outcome);
        aheadBytes_ += bytes - job.aheadBytes;
        job.aheadBytes = bytes;
    }
    done_.notify_all();
}

int TransferQueue::pollMs() {
    const Clock::time_point now = Clock::now();
    qint64 wait = StopPollMs;
    if (paused())
        return int(wait); // retries wait for the resume
    const std::lock_guard lock(mutex_);
    for (const auto& [due, index] : retries_)
        wait =
            std::min<qint64>(wait, std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count());
    return int(std::max<qint64>(wait, 0));
}

void TransferQueue::keepOrDrop(Active& active) {
    curl_multi_remove_handle(multi_.get(), active.easy.get());
    long status = 0;
    curl_easy_getinfo(active.easy.get(), CURLINFO_RESPONSE_CODE, &status);
    bool kept = false;
    if (active.resumable && !active.error && !active.tooLong && !active.badRange) {
        try {
            active.file.close(); // continued on the next attempt, in a later run
            kept = true;
        } catch (...) {
        }
    }
    if (!kept) {
        active.file.discard();
        Remove(active.destination);
        Remove(active.recordPath);
    }
    const std::lock_guard lock(mutex_);
    jobs_[active.index].record.push_back({active.url, status, active.written});
}

void TransferQueue::suspendAll() {
    if (active_.empty())
        return;
    const Clock::time_point now = Clock::now();
    for (const std::unique_ptr<Active>& active : active_) {
        keepOrDrop(*active);
        // asked for again, first of all, once resumed; a pause costs the request none of its attempts
        const std::lock_guard lock(mutex_);
        jobs_[active->index].state = Job::State::Waiting;
        retries_.emplace_back(now, active->index);
    }
    active_.clear();
}

void TransferQueue::stopAll(const QString& cause) {
    for (const std::unique_ptr<Active>& active : active_)
        keepOrDrop(*active);
    active_.clear();
    {
        const std::lock_guard lock(mutex_);
        for (Job& job : jobs_) {
            if (job.state != Job::State::Done) {
                job.state = Job::State::Done;
                job.outcome = {};
                if (!cause.isEmpty()) {
                    job.outcome.state = TransferOutcome::State::Failed;
                    job.outcome.cause = cause;
                }
                job.outcome.destination = job.destination;
                job.outcome.attempts = std::move(job.record);
            }
        }
        retries_.clear();
    }
    done_.notify_all();
}

} // namespace orvane
