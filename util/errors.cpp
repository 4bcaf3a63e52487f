#include "util/errors.h"

#include <cstring>

namespace orvane {

IoError IoError::fromErrno(const QString& what, int err) {
    return IoError(QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(err))), err);
}

IndexError::IndexError(qsizetype index) : Error(QStringLiteral("List index out of bounds (%1)").arg(index)) {}

} // namespace orvane
