#pragma once

#include <QString>

namespace orvane::publish {

// GETs an http or https address into a file, following redirections and checking certificates.
// Returns the final HTTP status; raises Error when the address cannot be opened at all.
long FetchToFile(const QString& url, const QString& destination);

} // namespace orvane::publish
