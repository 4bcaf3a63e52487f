#pragma once

#include <QString>
#include <QtGlobal>

#include <atomic>

namespace orvane::publish {

// GETs an http or https address into a file, following redirections and checking certificates, giving
// up on a server slower than a floor. Returns the final HTTP status; raises Error when the address
// cannot be opened at all or the answer grows beyond `maxBytes`, and StoppedError once `stop` is set.
long FetchToFile(const QString& url, const QString& destination, qint64 maxBytes,
                 const std::atomic<bool>* stop = nullptr);

} // namespace orvane::publish
