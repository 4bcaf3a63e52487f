/*
 * Sets up curl for the program, gives each easy handle its limits and turns the outcome of a
 * transfer into words for the user. NetworkLibrary brackets the use of curl, and SetTransferRules
 * prepares a handle with the address that WireUrl has encoded. After a failure,
 * TransferFailureCause picks the sentence from curl's code, the HTTP status and the proxy's name,
 * the form of which ProxyFor supplies. The proxy found here is not set on the handle.
 */
#include "update/net/download.h"

#include "update/net/curl_handle.h"
#include "util/errors.h"

#include <QCoreApplication>
#include <QUrl>

#include <curl/curl.h>

namespace orvane {

namespace {

// Whether the environment's no_proxy list (as curl reads it) exempts `host` from the proxy: "*", the
// host itself, or a domain it lies in.
bool ExemptFromProxy(const QString& host) {
    // The capital name is read only when the lower-case one is not set at all; one set to nothing
    // counts as an empty list.
    const QString list = qEnvironmentVariable("no_proxy", qEnvironmentVariable("NO_PROXY"));
    for (QString entry : list.split(u',', Qt::SkipEmptyParts)) {
        entry = entry.trimmed();
        if (entry == QStringLiteral("*"))
            return true;
        // ".example.net" and "example.net" thus mean the same: the host itself and the hosts below
        // it.
        if (entry.startsWith(u'.'))
            entry.remove(0, 1);
        if (entry.isEmpty())
            continue;
        // The dot put before the entry makes the match end at a label: "example.net" exempts
        // "cdn.example.net" but not "myexample.net".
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
    // The scheme of the address picks the variable, and all_proxy is asked only when that one
    // gives nothing.
    QString setting = address.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0
                          ? qEnvironmentVariable("https_proxy", qEnvironmentVariable("HTTPS_PROXY"))
                          : qEnvironmentVariable("http_proxy");
    if (setting.isEmpty())
        setting = qEnvironmentVariable("all_proxy", qEnvironmentVariable("ALL_PROXY"));
    if (setting.isEmpty())
        return {};
    // The setting may lack a scheme, as in "proxy.example.net:3128", which fromUserInput completes
    // to an http address.
    QUrl proxy = QUrl::fromUserInput(setting);
    // The result is shown in messages, so a user name and password in the setting must not stay in
    // it.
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
    // This works together with the limit above: only a speed below 1024 bytes per second for 60
    // seconds ends the transfer, so a shorter stall is survived.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, 60L);
    if (maxBytes >= 0)
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(maxBytes));
    // Without this curl may use signals for its timeouts, which does not go well with several
    // threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // bigger deliveries mean fewer callbacks; the 1024-byte chunks are cut from them
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 128L * 1024L);
}

NetworkLibrary::NetworkLibrary() {
    // When this throws, the destructor does not run, so curl_global_cleanup is called only after
    // an initialisation that succeeded.
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        throw Error(QCoreApplication::translate("Download", "The network library could not be initialised"));
}

NetworkLibrary::~NetworkLibrary() {
    curl_global_cleanup();
}

// `httpStatus` matters only for CURLE_HTTP_RETURNED_ERROR, and `proxy` only for failures to
// connect or at the proxy. The host named is that of `url`, even when a redirection had led
// elsewhere.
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
        // 404 and 410 both say that the file is absent, so they share a sentence that leaves out
        // the host.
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
        // Both values go in with one arg call, so a "%2" inside the first could not be taken for
        // the second's place.
        return QCoreApplication::translate("Download", "the transfer from %1 broke off (%2)")
            .arg(host, QString::fromUtf8(curl_easy_strerror(CURLcode(curlCode))));
    }
}

// Whole-number division cuts the amounts: 133500 bytes in 31900 ms read as 130 KB in 31 s. The
// bound keeps three significant digits, so 1536 bytes per second reads as 1.5 KB/s.
QString SlowTransferCause(const QString& url, qint64 bytes, qint64 elapsedMs, qint64 boundBytesPerSecond) {
    return QCoreApplication::translate("Download", "%1 sent %2 KB in %3 s, slower than %4 KB/s")
        .arg(QUrl(url).host())
        .arg(bytes / 1024)
        .arg(elapsedMs / 1000)
        .arg(QString::number(double(boundBytesPerSecond) / 1024.0, 'g', 3));
}

QByteArray WireUrl(const QString& url) {
    QByteArray wire;
    // A blank becomes "%20" and "é" becomes "%C3%A9". A "%" is left alone, so an address that is
    // already encoded is not encoded twice.
    for (const char c : url.toUtf8()) {
        // Where char is signed, the bytes of non-ASCII characters are negative; unconverted, they
        // would pass the first test but give number() a negative value.
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F)
            wire += '%' + QByteArray::number(byte, 16).rightJustified(2, '0').toUpper();
        else
            wire += c;
    }
    return wire;
}

} // namespace orvane
