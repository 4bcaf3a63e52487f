/*
 * Makes the ORVANE_VERSION macro, a string literal, a QString at compile time.
 */
#include "util/version.h"

namespace orvane {

QString OrvaneVersion() {
    return QStringLiteral(ORVANE_VERSION);
}

} // namespace orvane
