#pragma once

#include "update/net/curl_handle.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <atomic>
#include <chrono>

namespace orvane {

// How much one fetch may bring and how long it may take.
struct NewsFetchBounds {
    qint64 maxBytes = 2 * 1024 * 1024;         // a longer body is refused, not cut
    std::chrono::milliseconds time{30'000};    // the whole exchange, redirections included
    std::chrono::milliseconds connect{10'000}; // each connection's set-up
};

// Fetches the news panel's pages and pictures into memory, one after another over the connections it
// keeps. Each fetch keeps the launcher's transfer rules (SetTransferRules: http and https only, no
// redirection down from https, the low-speed rule, the size bound) and goes through the proxy the
// environment names, as every download does. Used by one thread at a time.
class NewsFetcher final {
    Q_DISABLE_COPY_MOVE(NewsFetcher)

public:
    // `userAgent` goes with every request; `stop`, once set, ends a running fetch within a twentieth of
    // a second, and every later one at once.
    NewsFetcher(QString userAgent, const std::atomic<bool>& stop);
    ~NewsFetcher();

    // The body at `url`, an http or https address. Throws Error with the cause in a player's words: an
    // answer other than 2xx, a body past the bound, the time up, a failed connection, the stop.
    QByteArray fetch(const QUrl& url, const NewsFetchBounds& bounds);

private:
    const QString userAgent_;
    const std::atomic<bool>& stop_;
    MultiHandle multi_;
    EasyHandle easy_;
};

} // namespace orvane
