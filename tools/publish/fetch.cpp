/*
 * Downloads one address with libcurl straight into a file, without holding the body in memory. A
 * failed transfer raises an error, while an HTTP error such as 404 is a normal return whose body
 * is in the file, so the caller has to look at the status before using it.
 */
#include "tools/publish/fetch.h"

#include "update/curl_handle.h"
#include "update/download.h"

#include "util/errors.h"

#include <QFile>

#include <curl/curl.h>

#include <cstdio>
#include <memory>

namespace orvane::publish {

namespace {

// unique_ptr calls this for a non-null pointer, so a failed fopen never reaches fclose.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// fwrite counts items and libcurl expects bytes, hence the multiplication. On a full disk the
// result falls short of what was offered, and libcurl then ends the transfer with a write error.
size_t WriteToFile(char* data, size_t size, size_t count, void* file) {
    return std::fwrite(data, size, count, static_cast<std::FILE*>(file)) * size;
}

} // namespace

long FetchToFile(const QString& url, const QString& destination) {
    const EasyHandle curl(curl_easy_init());
    if (!curl)
        throw Error(QStringLiteral("Cannot start an HTTP transfer"));
    // Opening with "wb" empties an existing destination before the transfer begins, so a failure
    // does not leave the old content in place.
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(QFile::encodeName(destination).constData(), "wb"));
    if (!file)
        throw IoError::fromErrno(destination, errno);
    const QByteArray address = WireUrl(url);
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl.get(), CURLOPT_URL, address.constData());
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirections are followed, so their targets need the same limit; otherwise a server could
    // lead the transfer to another protocol.
    curl_easy_setopt(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_MAXREDIRS, 10L);
    // Keeps libcurl from using signals for timeouts, which matters in a program with threads.
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_USERAGENT, "orvane-publish");
    curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, 30L);
    // give up on a stalled server instead of hanging
    curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Works with the limit above: less than 1 byte per second for 60 seconds ends the transfer. A
    // slow but moving download has no total time limit.
    curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, WriteToFile);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, file.get());
    const CURLcode rc = curl_easy_perform(curl.get());
    // The error buffer has more detail but may stay empty, in which case the general text for the
    // code is used.
    if (rc != CURLE_OK)
        throw Error(QStringLiteral("%1: %2").arg(
            url, QString::fromUtf8(errorText[0] != 0 ? errorText : curl_easy_strerror(rc))));
    // The last bytes may still sit in the stdio buffer, and FileCloser ignores the result of
    // fclose, so a failed write has to be caught here.
    if (std::fflush(file.get()) != 0)
        throw IoError::fromErrno(destination, errno);
    long status = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    return status;
}

} // namespace orvane::publish
