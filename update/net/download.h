#pragma once

// What every transfer of the launcher shares (TransferQueue runs them all): the words for why one
// failed, the proxy it goes through, its address as it goes on the wire, and curl's process-wide set-up.
// The rules each request keeps, SetTransferRules (curl_handle.h), are defined here too.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace orvane {

// The cause of a failed transfer in plain words: "connection refused by updates.example.net",
// "HTTP 404: not on the server", ...
QString TransferFailureCause(int curlCode, long httpStatus, const QString& url, const QString& proxy);

// Why a transfer was given up on for its average speed: "updates.example.net sent 130 KB in 31 s, slower
// than 16 KB/s".
QString SlowTransferCause(const QString& url, qint64 bytes, qint64 elapsedMs, qint64 boundBytesPerSecond);

// The proxy a transfer of `url` goes through as curl picks it from the environment (http_proxy for
// http, never in capitals; https_proxy or HTTPS_PROXY for https; then all_proxy; no_proxy exempts),
// without its credentials, for messages; empty when none is used.
QString ProxyFor(const QString& url);

// The address as it goes on the wire: blanks, control and non-ASCII characters (as UTF-8)
// percent-encoded, everything else as given. curl refuses such characters outright.
QByteArray WireUrl(const QString& url);

// curl's process-wide set-up; each program's main holds one for its whole run.
class NetworkLibrary final {
    Q_DISABLE_COPY_MOVE(NetworkLibrary)

public:
    NetworkLibrary();
    ~NetworkLibrary();
};

} // namespace orvane
