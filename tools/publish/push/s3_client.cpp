/*
 * Talks to S3-compatible storage over HTTP. Each StorageClient call builds an address, fills an
 * Exchange and passes both to Perform, which runs one signed transfer through libcurl. The curl
 * callbacks put the answer's body and stored hash into that Exchange, or read the file to send
 * from its descriptor. Perform raises an error when a transfer breaks off but leaves the HTTP
 * status to its caller, which decides what counts as success and describes the rest with
 * StorageError. Nothing here repeats a failed call.
 */
#include "tools/publish/push/s3_client.h"

#include "tools/publish/job/stopped.h"
#include "tools/publish/push/sigv4.h"
#include "update/net/curl_handle.h"
#include "util/errors.h"
#include "util/unique_fd.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>

namespace orvane::publish {

namespace {

const QByteArray EmptySha256 = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
// 16 MiB, or 16777216 bytes, unless the caller sets its own bound as get() does. In list() it
// applies per page.
constexpr qint64 ListingBound = qint64(16) << 20;

// Owns one transfer's header lines. curl_slist_append copies the text, so temporaries may be
// passed, but CURLOPT_HTTPHEADER keeps just the pointer: the list has to outlive
// curl_easy_perform.
struct HeaderList {
    curl_slist* list = nullptr;
    ~HeaderList() { curl_slist_free_all(list); }
    void add(const QByteArray& line) { list = curl_slist_append(list, line.constData()); }
};

// One exchange: what goes out and what came back.
struct Exchange {
    QByteArray body; // the answer's body, up to the bound
    qint64 maxBytes = ListingBound;
    bool tooLarge = false;
    QByteArray metaSha256;
    int fd = -1; // the file sent, when putting one
    const std::atomic<bool>* stop = nullptr;
    long status = 0;
};

// Taking fewer bytes than offered makes curl break off, and `tooLarge` tells Perform why. With a
// bound of 10 and 8 bytes held, a chunk of 2 is kept and a chunk of 3 is refused whole.
size_t Collect(char* data, size_t size, size_t count, void* context) {
    auto& exchange = *static_cast<Exchange*>(context);
    const qint64 bytes = qint64(size * count);
    if (exchange.body.size() + bytes > exchange.maxBytes) {
        exchange.tooLarge = true;
        return 0;
    }
    exchange.body.append(data, qsizetype(bytes));
    return size * count;
}

// Header names are case-insensitive, so the name is compared in lower case while the value stays
// as sent. Uninteresting lines must also return their full size, or curl would end the transfer.
size_t ReadHeader(char* data, size_t size, size_t count, void* context) {
    auto& exchange = *static_cast<Exchange*>(context);
    const QByteArray line = QByteArray(data, qsizetype(size * count)).trimmed();
    const QByteArray name = "x-amz-meta-sha256:";
    if (line.size() >= name.size() && line.left(name.size()).toLower() == name)
        exchange.metaSha256 = line.mid(name.size()).trimmed();
    return size * count;
}

// The descriptor's own offset is the cursor. A short read is fine because curl asks again; 0 marks
// the end of the file.
size_t SendFile(char* buffer, size_t size, size_t count, void* context) {
    auto& exchange = *static_cast<Exchange*>(context);
    const ssize_t got = ::read(exchange.fd, buffer, size * count);
    return got < 0 ? CURL_READFUNC_ABORT : size_t(got);
}

// Curl also calls this while no data moves, so a stalled transfer can be stopped. A non-zero
// result ends it.
int OnProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto& exchange = *static_cast<const Exchange*>(context);
    return exchange.stop != nullptr && exchange.stop->load() ? 1 : 0;
}

QByteArray HexSha256(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

} // namespace

std::pair<QString, QString> ParseStorageAddress(const QString& address) {
    if (!address.startsWith(QStringLiteral("s3://")))
        throw Error(
            QCoreApplication::translate("S3Client", "'%1' is no s3://BUCKET/PREFIX address").arg(address));
    const QString rest = address.mid(5);
    const QString bucket = rest.section(u'/', 0, 0);
    QString prefix = rest.section(u'/', 1);
    if (bucket.isEmpty() || prefix.contains(QStringLiteral("//")) || prefix.startsWith(u'/'))
        throw Error(
            QCoreApplication::translate("S3Client", "'%1' is no s3://BUCKET/PREFIX address").arg(address));
    if (!prefix.isEmpty() && !prefix.endsWith(u'/'))
        prefix += u'/';
    return {bucket, prefix};
}

// Hashes straight from the device, so a large archive is never held in memory whole.
QByteArray FileSha256(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw IoError(
            QCoreApplication::translate("S3Client", "Cannot read %1: %2").arg(path, file.errorString()));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        throw IoError(
            QCoreApplication::translate("S3Client", "Cannot read %1: %2").arg(path, file.errorString()));
    return hash.result().toHex();
}

// `stop` is borrowed, may be null and must outlive the client. Trailing slashes go because
// objectUrl adds its own.
StorageClient::StorageClient(StorageBucket bucket, const std::atomic<bool>* stop)
    : bucket_(std::move(bucket)), stop_(stop) {
    while (bucket_.endpoint.endsWith(u'/'))
        bucket_.endpoint.chop(1);
}

// An empty key gives the bucket's own address, which list() needs. `query` is appended unchanged,
// so it must arrive already encoded.
QByteArray StorageClient::objectUrl(const QString& key, const QByteArray& query) const {
    QByteArray url = bucket_.endpoint.toUtf8() + '/' + UriEncode(bucket_.bucket.toUtf8(), false);
    if (!key.isEmpty())
        url += '/' + UriEncode(key.toUtf8(), true);
    if (!query.isEmpty())
        url += '?' + query;
    return url;
}

namespace {

// Runs one signed exchange. `payloadHash` is the hex SHA-256 of what is sent.
void Perform(const StorageBucket& bucket, const QByteArray& method, const QByteArray& url,
             const QByteArray& payloadHash, const QList<QByteArray>& headers, Exchange& exchange,
             qint64 uploadSize = -1, const QByteArray* uploadBytes = nullptr) {
    // A new handle for each exchange means that parallel calls on one client share no curl handle
    // or leftover options.
    const EasyHandle curl(curl_easy_init());
    if (!curl)
        throw Error(QCoreApplication::translate("S3Client", "Cannot start an HTTP transfer"));
    CURL* e = curl.get();
    HeaderList list;
    // Curl signs with the hash given here. An upload's bytes come through a callback, so curl has
    // not seen them when it signs.
    list.add("x-amz-content-sha256: " + payloadHash);
    for (const QByteArray& header : headers)
        list.add(header);
    // Region and service are spelled out because curl would otherwise take them from the host
    // name.
    const QByteArray sigv4 = "aws:amz:" + bucket.region.toUtf8() + ":s3";
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(e, CURLOPT_URL, url.constData());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // Uploads run on several threads, where curl's signal-based timeouts must not be used.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_USERAGENT, "orvane-publish");
    curl_easy_setopt(e, CURLOPT_AWS_SIGV4, sigv4.constData());
    curl_easy_setopt(e, CURLOPT_USERNAME, bucket.accessKey.constData());
    curl_easy_setopt(e, CURLOPT_PASSWORD, bucket.secretKey.constData());
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, list.list);
    // Connecting alone has a fixed limit. No total time is set, so a large archive may take as
    // long as it keeps moving.
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, 30L);
    // the launcher's floor: under 1 KB/s for a minute is a stalled transfer
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1024L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &exchange);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, ReadHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &exchange);
    // NOBODY rather than a custom verb, as curl would otherwise wait for a body that HEAD never
    // brings. GET is curl's default, and DELETE just replaces the verb.
    if (method == "HEAD") {
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else if (method == "PUT") {
        curl_easy_setopt(e, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(e, CURLOPT_INFILESIZE_LARGE, curl_off_t(uploadSize));
        if (uploadBytes == nullptr) {
            curl_easy_setopt(e, CURLOPT_READFUNCTION, SendFile);
            curl_easy_setopt(e, CURLOPT_READDATA, &exchange);
        }
    } else if (method != "GET") {
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.constData());
    }
    // bytes sent from memory: read through a small cursor
    struct Cursor {
        const QByteArray* bytes;
        qsizetype at = 0;
    } cursor{uploadBytes};
    // Curl stores the cursor's address and uses it during curl_easy_perform, so the cursor is
    // declared outside this block.
    if (method == "PUT" && uploadBytes != nullptr) {
        curl_easy_setopt(
            e, CURLOPT_READFUNCTION, +[](char* buffer, size_t size, size_t count, void* c) -> size_t {
                auto& from = *static_cast<Cursor*>(c);
                // With 40000 bytes and a buffer of 16384, the calls copy 16384, 16384 and 7232
                // bytes; a further call returns 0, the end.
                const qsizetype n =
                    std::min<qsizetype>(qsizetype(size * count), from.bytes->size() - from.at);
                std::memcpy(buffer, from.bytes->constData() + from.at, std::size_t(n));
                from.at += n;
                return size_t(n);
            });
        curl_easy_setopt(e, CURLOPT_READDATA, &cursor);
    }
    const CURLcode rc = curl_easy_perform(e);
    // The order matters: a stop and an oversized answer both make curl fail too, so they are
    // checked before `rc` to report the real cause. A stop seen after a completed transfer still
    // raises StoppedError.
    if (exchange.stop != nullptr && exchange.stop->load())
        throw StoppedError(0, 0);
    if (exchange.tooLarge)
        throw Error(QCoreApplication::translate("S3Client", "%1 %2: the answer is larger than %3 bytes")
                        .arg(QString::fromLatin1(method), QString::fromUtf8(url),
                             QString::number(exchange.maxBytes)));
    if (rc != CURLE_OK)
        throw Error(QStringLiteral("%1 %2: %3")
                        .arg(QString::fromLatin1(method), QString::fromUtf8(url),
                             QString::fromUtf8(errorText[0] != 0 ? errorText : curl_easy_strerror(rc))));
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &exchange.status);
}

// Returns the error for the caller to throw. In "<Code>NoSuchKey</Code>" `from` is 0 and `to` is
// 15, so mid(6, 9) gives "NoSuchKey". An answer without these elements, such as one to HEAD,
// leaves just the HTTP status.
Error StorageError(const QByteArray& method, const QByteArray& url, const Exchange& exchange) {
    // the storage explains itself in <Code> and <Message>
    const QByteArray& body = exchange.body;
    const auto element = [&](const QByteArray& name) {
        const qsizetype from = body.indexOf("<" + name + ">");
        const qsizetype to = body.indexOf("</" + name + ">");
        return from >= 0 && to > from
                   ? QString::fromUtf8(body.mid(from + name.size() + 2, to - from - name.size() - 2))
                   : QString();
    };
    QString why = element("Code");
    if (const QString message = element("Message"); !message.isEmpty())
        why += QStringLiteral(": ") + message;
    // one arg() for all: an address holds "%2F", which a later arg() would take for a place marker
    return Error(QCoreApplication::translate("S3Client", "%1 %2: the storage answered HTTP %3%4")
                     .arg(QString::fromLatin1(method), QString::fromUtf8(url),
                          QString::number(exchange.status),
                          why.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(why)));
}

} // namespace

// Follows continuation tokens until a page is not truncated. ParseListingPage refuses a truncated
// page without a token, which would otherwise send this loop back to the first page.
std::vector<StoredObject> StorageClient::list(const QString& prefix) const {
    std::vector<StoredObject> objects;
    QString token;
    for (;;) {
        QList<QPair<QByteArray, QByteArray>> parameters{{"list-type", "2"}, {"prefix", prefix.toUtf8()}};
        if (!token.isEmpty())
            parameters.append({"continuation-token", token.toUtf8()});
        // sorted: curl signs the query in the order it is given
        const QByteArray url = objectUrl({}, SortedQuery(parameters));
        Exchange exchange;
        exchange.stop = stop_;
        Perform(bucket_, "GET", url, EmptySha256, {}, exchange);
        if (exchange.status != 200)
            throw StorageError("GET", url, exchange);
        ListingPage page = ParseListingPage(exchange.body);
        std::move(page.objects.begin(), page.objects.end(), std::back_inserter(objects));
        if (!page.truncated)
            return objects;
        token = page.nextToken;
    }
}

// HEAD brings the stored hash without the content. Only 404 means "no object"; a refusal such as
// 403 raises an error instead of passing for a missing one.
std::optional<QByteArray> StorageClient::storedSha256(const QString& key) const {
    const QByteArray url = objectUrl(key);
    Exchange exchange;
    exchange.stop = stop_;
    Perform(bucket_, "HEAD", url, EmptySha256, {}, exchange);
    if (exchange.status == 404)
        return std::nullopt;
    if (exchange.status != 200)
        throw StorageError("HEAD", url, exchange);
    return exchange.metaSha256;
}

std::optional<QByteArray> StorageClient::get(const QString& key, qint64 maxBytes,
                                             const QByteArray& query) const {
    const QByteArray url = objectUrl(key, query);
    Exchange exchange;
    exchange.stop = stop_;
    exchange.maxBytes = maxBytes;
    Perform(bucket_, "GET", url, EmptySha256, {}, exchange);
    if (exchange.status == 404)
        return std::nullopt;
    if (exchange.status != 200)
        throw StorageError("GET", url, exchange);
    return exchange.body;
}

namespace {
// Empty fields are left out. "Expect:" with nothing after the colon makes curl drop that header.
QList<QByteArray> PutHeaders(const ObjectHeaders& headers) {
    QList<QByteArray> lines;
    if (!headers.contentType.isEmpty())
        lines.append("Content-Type: " + headers.contentType);
    if (!headers.cacheControl.isEmpty())
        lines.append("Cache-Control: " + headers.cacheControl);
    if (!headers.sha256.isEmpty())
        lines.append("x-amz-meta-sha256: " + headers.sha256);
    // no "Expect: 100-continue" round trip before every archive
    lines.append("Expect:");
    return lines;
}
} // namespace

// `headers.sha256` must already hold the file's hash: it is signed as the payload's hash and
// stored with the object, and is not computed here. Each call opens the file anew, so a repeated
// upload starts at byte 0.
void StorageClient::putFile(const QString& key, const QString& file, const ObjectHeaders& headers) const {
    const UniqueFd fd(::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        throw IoError::fromErrno(file, errno);
    // Asks the open descriptor, not the path, so the size belongs to the file being sent even if
    // the path is replaced meanwhile.
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        throw IoError::fromErrno(file, errno);
    const QByteArray url = objectUrl(key);
    Exchange exchange;
    exchange.stop = stop_;
    exchange.fd = fd.get();
    Perform(bucket_, "PUT", url, headers.sha256, PutHeaders(headers), exchange, qint64(info.st_size));
    if (exchange.status != 200)
        throw StorageError("PUT", url, exchange);
}

// Unlike putFile, this computes the hash itself and overrides any that the caller set.
void StorageClient::putBytes(const QString& key, const QByteArray& bytes,
                             const ObjectHeaders& headers) const {
    const QByteArray url = objectUrl(key);
    Exchange exchange;
    exchange.stop = stop_;
    ObjectHeaders sent = headers;
    sent.sha256 = HexSha256(bytes);
    Perform(bucket_, "PUT", url, sent.sha256, PutHeaders(sent), exchange, bytes.size(), &bytes);
    if (exchange.status != 200)
        throw StorageError("PUT", url, exchange);
}

void StorageClient::remove(const QString& key) const {
    const QByteArray url = objectUrl(key);
    Exchange exchange;
    exchange.stop = stop_;
    Perform(bucket_, "DELETE", url, EmptySha256, {}, exchange);
    // 404 counts as success: the object is gone either way, so a deletion can be repeated.
    if (exchange.status != 204 && exchange.status != 200 && exchange.status != 404)
        throw StorageError("DELETE", url, exchange);
}

} // namespace orvane::publish
