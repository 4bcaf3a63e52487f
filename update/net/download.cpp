#include "update/net/download.h"

#include "update/net/curl_handle.h"
#include "update/net/partial_file.h"

#include "util/errors.h"
#include "util/unique_fd.h"

#include <QCoreApplication>
#include <QFile>
#include <QUrl>

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace orvane {

namespace {

constexpr std::size_t ChunkSize = 1024;
// Chunks are gathered here and written in big pieces: one system call per chunk would cost more than
// the transfer itself on a fast link.
// How long a transfer waiting for data goes without looking at the stop request.
constexpr int StopPollMs = 100;

// Keeps the easy handle attached to the multi handle for the transfer's lifetime.
class Attachment final {
    Q_DISABLE_COPY_MOVE(Attachment)

public:
    Attachment(CURLM* multi, CURL* easy) : multi_(multi), easy_(easy) {
        if (curl_multi_add_handle(multi_, easy_) != CURLM_OK)
            throw Error(QCoreApplication::translate("Download", "The download could not be started"));
    }
    ~Attachment() { curl_multi_remove_handle(multi_, easy_); }

private:
    CURLM* multi_;
    CURL* easy_;
};

class Transfer final {
    Q_DISABLE_COPY_MOVE(Transfer)

public:
    Transfer(const QString& destination, const DownloadContext& context)
        : destination_(destination), context_(context) {}

    PartialFile file;
    std::exception_ptr error;
    bool stopped = false;
    bool tooLong = false;
    qint64 bodyBytes = 0;

    bool StopRequested() {
        if (context_.stop.load())
            stopped = true;
        return stopped;
    }

    // The body as curl delivers it, handled in chunks of 1024 bytes. Returning less than was given ends
    // the transfer.
    static size_t OnData(char* data, size_t size, size_t count, void* self) {
        auto& transfer = *static_cast<Transfer*>(self);
        const std::size_t total = size * count;
        try {
            // The status is known once body bytes arrive (error statuses never get here).
            if (!transfer.file.isOpen())
                transfer.file.create(transfer.destination_);
            const qint64 bound = transfer.context_.maxBytes;
            if (bound >= 0 && transfer.bodyBytes + qint64(total) > bound) {
                transfer.tooLong = true;
                return 0;
            }
            transfer.bodyBytes += qint64(total);
            for (std::size_t at = 0; at < total; at += ChunkSize) {
                const std::size_t length = std::min(ChunkSize, total - at);
                transfer.file.append(data + at, length);
                if (transfer.context_.received)
                    transfer.context_.received(qint64(length));
                if (transfer.StopRequested())
                    return 0;
            }
        } catch (...) {
            transfer.error = std::current_exception();
            return 0;
        }
        return total;
    }

    // Header lines as they arrive: an answer counts only once its header block has ended, which a
    // connection closed right after the status line never does (curl takes that for an empty body).
    static size_t OnHeader(char* data, size_t size, size_t count, void* self) {
        auto& transfer = *static_cast<Transfer*>(self);
        const std::size_t total = size * count;
        const std::string_view line(data, total);
        if (line.starts_with("HTTP/"))
            transfer.headersEnded = false; // a new answer (after a redirection or an interim one)
        else if (line == "\r\n" || line == "\n")
            transfer.headersEnded = true;
        return total;
    }

    bool headersEnded = false;
    CURL* easy = nullptr;

    // Called while the transfer waits too, so a stop also ends a transfer that receives nothing.
    static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        return static_cast<Transfer*>(self)->StopRequested() ? 1 : 0;
    }

private:
    QString destination_;
    const DownloadContext& context_;
};

EasyHandle MakeRequest(const QString& url, const DownloadContext& context, Transfer& transfer) {
    EasyHandle easy(curl_easy_init());
    if (!easy)
        throw Error(QCoreApplication::translate("Download", "The download could not be started"));
    CURL* e = easy.get();
    SetTransferRules(e, url, context.userAgent, context.maxBytes);
    curl_easy_setopt(e, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::OnData);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Transfer::OnProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &transfer);
    return easy;
}

// Drives the transfer to its end, looking at the stop request at least every `waitMs`.
CURLcode Perform(CURLM* multi, Transfer& transfer, int waitMs) {
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK)
            return CURLE_FAILED_INIT;
        if (running == 0)
            break;
        curl_multi_poll(multi, nullptr, 0, waitMs, nullptr);
        if (transfer.error || transfer.StopRequested())
            return CURLE_ABORTED_BY_CALLBACK;
    }
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg == CURLMSG_DONE)
            return message->data.result;
    }
    return CURLE_FAILED_INIT;
}

// Whether the environment's no_proxy list (as curl reads it) exempts `host` from the proxy: "*", the
// host itself, or a domain it lies in.
bool ExemptFromProxy(const QString& host) {
    const QString list = qEnvironmentVariable("no_proxy", qEnvironmentVariable("NO_PROXY"));
    for (QString entry : list.split(u',', Qt::SkipEmptyParts)) {
        entry = entry.trimmed();
        if (entry == QStringLiteral("*"))
            return true;
        if (entry.startsWith(u'.'))
            entry.remove(0, 1);
        if (entry.isEmpty())
            continue;
        if (host.compare(entry, Qt::CaseInsensitive) == 0 || host.endsWith(u'.' + entry, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace

QString ProxyFor(const QString& url) {
    const QUrl address(url);
    if (ExemptFromProxy(address.host()))
        return {};
    QString setting = address.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0
                          ? qEnvironmentVariable("https_proxy", qEnvironmentVariable("HTTPS_PROXY"))
                          : qEnvironmentVariable("http_proxy");
    if (setting.isEmpty())
        setting = qEnvironmentVariable("all_proxy", qEnvironmentVariable("ALL_PROXY"));
    if (setting.isEmpty())
        return {};
    QUrl proxy = QUrl::fromUserInput(setting);
    proxy.setUserInfo(QString());
    return proxy.toString();
}

void SetTransferRules(CURL* easy, const QString& url, const QString& userAgent, qint64 maxBytes) {
    // curl copies string options, so the byte arrays need not outlive this function
    const QByteArray wire = WireUrl(url);
    const QByteArray agent = userAgent.toUtf8();
    // once on https, a redirection may lead to other hosts (mirrors, content networks) but never to http
    const bool secure = url.startsWith(QStringLiteral("https:"), Qt::CaseInsensitive);
    curl_easy_setopt(easy, CURLOPT_URL, wire.constData());
    curl_easy_setopt(easy, CURLOPT_USERAGENT, agent.constData());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    // a server that drips its answer is given up on
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1024L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, 60L);
    if (maxBytes >= 0)
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(maxBytes));
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // bigger deliveries mean fewer callbacks; the 1024-byte chunks are cut from them
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 128L * 1024L);
}

NetworkLibrary::NetworkLibrary() {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        throw Error(QCoreApplication::translate("Download", "The network library could not be initialised"));
}

NetworkLibrary::~NetworkLibrary() {
    curl_global_cleanup();
}

QString TransferFailureCause(int curlCode, long httpStatus, const QString& url, const QString& proxy) {
    const QString host = QUrl(url).host();
    switch (CURLcode(curlCode)) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return QCoreApplication::translate("Download", "cannot resolve the host %1").arg(host);
    case CURLE_COULDNT_CONNECT:
        // through a proxy, the connection that failed is the one to the proxy
        if (!proxy.isEmpty())
            return QCoreApplication::translate("Download", "the proxy %1 refused the connection").arg(proxy);
        return QCoreApplication::translate("Download", "connection refused by %1").arg(host);
    case CURLE_OPERATION_TIMEDOUT:
        return QCoreApplication::translate("Download", "%1 did not answer in time").arg(host);
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_PROXY:
        return QCoreApplication::translate("Download", "the proxy %1 refused the connection").arg(proxy);
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CONNECT_ERROR:
        return QCoreApplication::translate("Download", "the TLS certificate of %1 is not trusted").arg(host);
    case CURLE_HTTP_RETURNED_ERROR:
        if (httpStatus == 404 || httpStatus == 410)
            return QCoreApplication::translate("Download", "HTTP %1: not on the server").arg(httpStatus);
        return QCoreApplication::translate("Download", "HTTP %1 from %2").arg(httpStatus).arg(host);
    case CURLE_FILESIZE_EXCEEDED:
        return QCoreApplication::translate("Download", "the answer is longer than the file can be");
    case CURLE_TOO_MANY_REDIRECTS:
        return QCoreApplication::translate("Download", "%1 redirects without end").arg(host);
    case CURLE_UNSUPPORTED_PROTOCOL:
        return QCoreApplication::translate("Download",
                                           "%1 redirects to an address the launcher does not follow")
            .arg(host);
    default:
        return QCoreApplication::translate("Download", "the transfer from %1 broke off (%2)")
            .arg(host, QString::fromUtf8(curl_easy_strerror(CURLcode(curlCode))));
    }
}

DownloadResult DownloadFile(const QString& url, const QString& destination, const DownloadContext& context) {
    Transfer transfer(destination, context);
    EasyHandle easy = MakeRequest(url, context, transfer);
    transfer.easy = easy.get();
    MultiHandle multi(curl_multi_init());
    if (!multi)
        throw Error(QCoreApplication::translate("Download", "The download could not be started"));
    CURLcode result;
    {
        const Attachment attachment(multi.get(), easy.get());
        result = Perform(multi.get(), transfer, StopPollMs);
    }
    if (transfer.error) {
        if (transfer.file.isOpen())
            transfer.file.discard();
        std::rethrow_exception(transfer.error);
    }
    DownloadResult outcome;
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &outcome.httpStatus);
    outcome.bytes = transfer.bodyBytes;
    if (transfer.stopped) {
        // what arrived is kept; the caller sees the stop and goes no further
        if (transfer.file.isOpen())
            transfer.file.close();
        outcome.outcome = DownloadResult::Outcome::Stopped;
    } else if (result == CURLE_OK && transfer.headersEnded && !transfer.tooLong) {
        try {
            if (!transfer.file.isOpen())
                transfer.file.create(destination); // an empty body
            transfer.file.close();
        } catch (...) {
            transfer.file.discard();
            throw;
        }
        outcome.outcome = DownloadResult::Outcome::Complete;
    } else {
        if (transfer.file.isOpen())
            transfer.file.discard(); // broken off part way: never leave a truncated file behind
        const CURLcode code = transfer.tooLong                               ? CURLE_FILESIZE_EXCEEDED
                              : result == CURLE_OK && !transfer.headersEnded ? CURLE_PARTIAL_FILE
                                                                             : result;
        outcome.cause = TransferFailureCause(code, outcome.httpStatus, url, ProxyFor(url));
    }
    return outcome;
}

QByteArray WireUrl(const QString& url) {
    QByteArray wire;
    for (const char c : url.toUtf8()) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F)
            wire += '%' + QByteArray::number(byte, 16).rightJustified(2, '0').toUpper();
        else
            wire += c;
    }
    return wire;
}

} // namespace orvane
