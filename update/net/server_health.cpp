/*
 * Keeps one record per address under a single mutex, counting errors until a caller, judging by
 * the returned run, puts the address down, which nothing here undoes.
 */
#include "update/net/server_health.h"

namespace orvane {

int ServerHealth::serverError(const QString& base) {
    const std::lock_guard lock(mutex_);
    Record& record = records_[base];
    if (record.downCause)
        return 0;
    return ++record.run;
}

void ServerHealth::succeeded(const QString& base) {
    const std::lock_guard lock(mutex_);
    const auto found = records_.find(base);
    if (found != records_.end() && !found->downCause)
        found->run = 0;
}

void ServerHealth::putDown(const QString& base, const QString& cause) {
    const std::lock_guard lock(mutex_);
    Record& record = records_[base];
    // The first cause stays when several queues put the same address down.
    if (!record.downCause)
        record.downCause = cause;
}

std::optional<QString> ServerHealth::downCause(const QString& base) const {
    const std::lock_guard lock(mutex_);
    const auto found = records_.constFind(base);
    // Looking up an unknown address adds no record.
    if (found == records_.constEnd())
        return std::nullopt;
    return found->downCause;
}

} // namespace orvane
