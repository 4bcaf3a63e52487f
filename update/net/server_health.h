#pragma once

#include <QHash>
#include <QString>

#include <mutex>
#include <optional>

namespace orvane {

// What the update addresses of one pass have answered: each address's run of server errors (5xx) with
// no good answer between, and the addresses that a run put down. Every transfer queue of a pass shares
// one, so that the manifest, the key list, the patches and the archives all leave alone an address that
// any of them found in trouble: during an outage a pass sends about two requests per entry, not that
// many per queue. Any thread.
class ServerHealth final {
public:
    // One more server error from `base`: the run's length so far (0 when `base` is down already).
    int serverError(const QString& base);
    // `base` answered well: its run ends, unless it is down.
    void succeeded(const QString& base);
    // No request of the pass goes to `base` any more; `cause` is its last server error, in words.
    void putDown(const QString& base, const QString& cause);
    // Why `base` is not asked any more; none while it may be.
    std::optional<QString> downCause(const QString& base) const;

private:
    struct Record {
        int run = 0;
        std::optional<QString> downCause;
    };

    mutable std::mutex mutex_;
    QHash<QString, Record> records_;
};

} // namespace orvane
