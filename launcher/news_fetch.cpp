#include "launcher/news_fetch.h"

#include "launcher/news_browser.h"
#include "update/net/download.h"
#include "util/errors.h"

#include <QCoreApplication>

#include <curl/curl.h>

#include <utility>

namespace orvane {

namespace {

// How long a wait on the network lasts at most before the stop flag is looked at again.
constexpr int PollMs = 50;

// One exchange's body as it arrives.
struct Body {
    CURL* easy = nullptr;
    const std::atomic<bool>* stop = nullptr;
    qint64 maxBytes = 0;
    QByteArray bytes;
    bool checked = false;     // the status of the answer the body belongs to was looked at
    bool errorAnswer = false; // not 2xx: its page is not read
    bool tooLong = false;

    static std::size_t onData(char* data, std::size_t size, std::size_t count, void* self) {
        auto& body = *static_cast<Body*>(self);
        const std::size_t length = size * count;
        if (!body.checked) {
            body.checked = true;
            long status = 0;
            curl_easy_getinfo(body.easy, CURLINFO_RESPONSE_CODE, &status);
            body.errorAnswer = status < 200 || status > 299;
        }
        if (body.errorAnswer)
            return 0;
        if (body.bytes.size() + qint64(length) > body.maxBytes) {
            body.tooLong = true;
            return 0;
        }
        body.bytes.append(data, qsizetype(length));
        return length;
    }

    // Called while the exchange waits too.
    static int onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        return static_cast<Body*>(self)->stop->load() ? 1 : 0;
    }
};

// The easy handle in the multi handle for one exchange, taken out on every path.
class Attached final {
    Q_DISABLE_COPY_MOVE(Attached)

public:
    Attached(CURLM* multi, CURL* easy) : multi_(multi), easy_(easy) {
        if (curl_multi_add_handle(multi_, easy_) != CURLM_OK)
            throw Error(QCoreApplication::translate("NewsFetch", "The news could not be fetched"));
    }
    ~Attached() { curl_multi_remove_handle(multi_, easy_); }

private:
    CURLM* multi_;
    CURL* easy_;
};

Error Failed(const QString& url, const QString& cause) {
    return Error(QCoreApplication::translate("NewsFetch", "The news could not be fetched from %1: %2")
                     .arg(QUrl(url).host(), cause));
}

} // namespace

NewsFetcher::NewsFetcher(QString userAgent, const std::atomic<bool>& stop)
    : userAgent_(std::move(userAgent)), stop_(stop), multi_(curl_multi_init()), easy_(curl_easy_init()) {
    if (!multi_ || !easy_)
        throw Error(QCoreApplication::translate("NewsFetch", "The news could not be fetched"));
}

// the easy handle leaves before the multi handle that holds its connections
NewsFetcher::~NewsFetcher() {
    easy_.reset();
}

QByteArray NewsFetcher::fetch(const QUrl& url, const NewsFetchBounds& bounds) {
    // the address as it goes on the wire: the host in ASCII, everything else percent-encoded
    const QString address = url.toString(QUrl::FullyEncoded);
    if (!IsNewsUrl(url))
        throw Failed(address, QCoreApplication::translate("NewsFetch", "not a web address"));
    if (stop_)
        throw Failed(address, QCoreApplication::translate("NewsFetch", "stopped"));

    CURL* const e = easy_.get();
    curl_easy_reset(e);
    Body body;
    body.easy = e;
    body.stop = &stop_;
    body.maxBytes = bounds.maxBytes;
    SetTransferRules(e, address, userAgent_, bounds.maxBytes);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, long(bounds.time.count()));
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, long(bounds.connect.count()));
    // every encoding this curl decodes; the bound is on the decoded body
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Body::onData);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Body::onProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &body);
#if LIBCURL_VERSION_NUM >= 0x075700
    // a name lookup still running when the fetch is stopped is left behind, not waited for
    curl_easy_setopt(e, CURLOPT_QUICK_EXIT, 1L);
#endif

    // the multi handle's wait is bounded, where curl_easy_perform's lasts up to a second: a stop is
    // seen at once
    CURLcode result = CURLE_OK;
    {
        const Attached attached(multi_.get(), e);
        for (bool done = false; !done;) {
            int running = 0;
            if (curl_multi_perform(multi_.get(), &running) != CURLM_OK) {
                result = CURLE_FAILED_INIT;
                break;
            }
            int left = 0;
            while (const CURLMsg* message = curl_multi_info_read(multi_.get(), &left)) {
                if (message->msg == CURLMSG_DONE && message->easy_handle == e) {
                    result = message->data.result;
                    done = true;
                }
            }
            if (!done && stop_) {
                result = CURLE_ABORTED_BY_CALLBACK;
                break;
            }
            if (!done && curl_multi_poll(multi_.get(), nullptr, 0, PollMs, nullptr) != CURLM_OK) {
                result = CURLE_FAILED_INIT;
                break;
            }
        }
    }

    if (stop_)
        throw Failed(address, QCoreApplication::translate("NewsFetch", "stopped"));
    long status = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    CURLcode code = result;
    // an error answer counts as such, whatever its page; a redirection that could not be followed keeps
    // curl's reason (no end, or to an address refused)
    if (body.errorAnswer || (status != 0 && (status < 200 || status > 299) &&
                             (status >= 400 || result == CURLE_OK || result == CURLE_FILESIZE_EXCEEDED)))
        code = CURLE_HTTP_RETURNED_ERROR;
    else if (body.tooLong)
        code = CURLE_FILESIZE_EXCEEDED;
    if (code != CURLE_OK)
        throw Failed(address, TransferFailureCause(code, status, address, ProxyFor(address)));
    return std::move(body.bytes);
}

} // namespace orvane
