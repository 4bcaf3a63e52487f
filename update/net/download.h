#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <functional>

namespace orvane {

// What a download needs besides its address: the stop request it obeys, where the bytes are reported,
// how it names itself, and how much it may bring.
struct DownloadContext {
    const std::atomic<bool>& stop;
    // Called with every 1024-byte chunk written (on the downloading thread).
    std::function<void(qint64 bytes)> received;
    QString userAgent;
    // The body may not be longer; -1 for no bound.
    qint64 maxBytes = -1;
};

struct DownloadResult {
    enum class Outcome { Complete, Failed, Stopped };
    Outcome outcome = Outcome::Failed;
    QString cause;       // why it failed, in words a player can act on
    long httpStatus = 0; // of the last answer; 0 when none came
    qint64 bytes = 0;    // of the body received

    bool complete() const { return outcome == Outcome::Complete; }
};

// Fetches `url` (http or https; redirections followed, never from https down to http) into
// `destination`, created new: a file or link already there is removed first, never followed. Complete
// when the whole body arrived. Failed, with its cause, when the URL could not be opened, the server
// answered with an error status, the body would pass `maxBytes` or came slower than 1 KiB/s for 60 s, or
// the transfer broke off: the destination is then as it was, or gone when part of a body had replaced
// it. Stopped, keeping what arrived, on a stop request. A file that cannot be written raises IoError.
DownloadResult DownloadFile(const QString& url, const QString& destination, const DownloadContext& context);

// The cause of a failed transfer in plain words: "connection refused by updates.example.net",
// "HTTP 404: not on the server", ...
QString TransferFailureCause(int curlCode, long httpStatus, const QString& url, const QString& proxy);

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
