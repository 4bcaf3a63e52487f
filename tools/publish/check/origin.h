#pragma once

#include "tools/publish/check/checker.h"

#include <QString>
#include <QStringList>

#include <atomic>

namespace orvane::publish {

// Where a cache in front of the origin serves other bytes than the origin itself: its manifest, and
// while the manifests agree, each legacy archive (whose name stays from one release to the next, so a
// cache may keep an old one). Objects are named by their content and are checked by their hashes
// instead. Raises Error for a target on disk, which has no cache in front of it.
QStringList StaleCacheProblems(const CheckTarget& target, const QString& originUrl,
                               const std::atomic<bool>* stop = nullptr);

} // namespace orvane::publish
