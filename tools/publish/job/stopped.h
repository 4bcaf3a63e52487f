#pragma once

#include "util/errors.h"

#include <QtGlobal>

namespace orvane::publish {

// A command was stopped by Ctrl-C or SIGTERM before it finished; what it wrote is removed again.
class StoppedError : public Error {
public:
    StoppedError(qint64 done, qint64 total) : Error(QStringLiteral("Stopped")), done(done), total(total) {}
    qint64 done, total; // items handled before the stop, of all items
};

} // namespace orvane::publish
