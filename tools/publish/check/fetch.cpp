/*
 * Downloads one http(s) address into a local file through libcurl, with a byte limit and a stop
 * flag. The write and progress callbacks share one record on the caller's stack, so the size count
 * and the stop flag reach both while the transfer runs. Once it ends, the outcome is sorted in a
 * fixed order: stopped, HTTP error status, too large, transfer failure, unflushed data. HTTP
 * errors come back as a return value; the other failures are raised.
 */
#include "tools/publish/check/fetch.h"

#include "update/net/curl_handle.h"
#include "update/net/download.h"

#include "tools/publish/job/stopped.h"
#include "util/errors.h"

#include <QCoreApplication>
#include <QFile>

#include <curl/curl.h>

#include <cstdio>
#include <memory>

namespace orvane::publish {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

struct Transfer {
    std::FILE* file;
    qint64 maxBytes;
    qint64 written = 0;
    bool tooLarge = false;
    const std::atomic<bool>* stop;
};

// Any return other than the byte count offered makes curl abort, so a short fwrite also ends the
// transfer. With maxBytes 1000 and 900 written, a block of 200 is refused whole and the file keeps
// 900 bytes; a block of 100 still fits.
size_t WriteToFile(char* data, size_t size, size_t count, void* context) {
    auto& transfer = *static_cast<Transfer*>(context);
    const qint64 bytes = qint64(size * count);
    if (transfer.written + bytes > transfer.maxBytes) {
        transfer.tooLarge = true;
        return 0; // ends the transfer
    }
    transfer.written += bytes;
    return std::fwrite(data, 1, size * count, transfer.file);
}

int OnProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto& transfer = *static_cast<const Transfer*>(context);
    return transfer.stop != nullptr && transfer.stop->load() ? 1 : 0;
}

} // namespace

// The destination is truncated before the request, and a failure leaves whatever arrived in it.
// After a returned status of 400 or more it may hold the error page, so callers must look at the
// status before using the file.
long FetchToFile(const QString& url, const QString& destination, qint64 maxBytes,
                 const std::atomic<bool>* stop) {
    const EasyHandle curl(curl_easy_init());
    if (!curl)
        throw Error(QCoreApplication::translate("Fetch", "Cannot start an HTTP transfer"));
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(QFile::encodeName(destination).constData(), "wb"));
    if (!file)
        throw IoError::fromErrno(destination, errno);
    const QByteArray address = WireUrl(url);
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl.get(), CURLOPT_URL, address.constData());
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_USERAGENT, "orvane-publish");
    curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, 30L);
    // give up on a stalled server instead of hanging, as the launcher does: under 1 KB/s for a minute
    curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_LIMIT, 1024L);
    curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_TIME, 60L);
    // Curl can refuse early when the server announces a size; WriteToFile counts the bytes that
    // really arrive.
    curl_easy_setopt(curl.get(), CURLOPT_MAXFILESIZE_LARGE, curl_off_t(maxBytes));
    curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, errorText);
    Transfer transfer{file.get(), maxBytes, 0, false, stop};
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, WriteToFile);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &transfer);
    // Progress calls are off by default, and without them OnProgress would not see the stop flag.
    curl_easy_setopt(curl.get(), CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl.get(), CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(curl.get(), CURLOPT_XFERINFODATA, &transfer);
    const CURLcode rc = curl_easy_perform(curl.get());
    // Comes first because a stop makes curl fail as well, which would otherwise be reported as a
    // transfer error.
    if (stop != nullptr && stop->load())
        throw StoppedError(0, 0);
    long status = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    // an error page says what is wrong whatever its size: it is never taken for the archive
    if (status >= 400)
        return status;
    if (transfer.tooLarge || rc == CURLE_FILESIZE_EXCEEDED)
        throw Error(QCoreApplication::translate("Fetch",
                                                "%1: the answer is larger than the %2 bytes expected at most")
                        .arg(url, QString::number(maxBytes)));
    if (rc != CURLE_OK)
        throw Error(QStringLiteral("%1: %2").arg(
            url, QString::fromUtf8(errorText[0] != 0 ? errorText : curl_easy_strerror(rc))));
    // fwrite buffers, so a full disk may only show here.
    if (std::fflush(file.get()) != 0)
        throw IoError::fromErrno(destination, errno);
    return status;
}

} // namespace orvane::publish
