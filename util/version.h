#pragma once

#include <QString>

namespace orvane {

// The launcher's own version, as the build was made ("1.0.0"): shown in the window and the log.
QString OrvaneVersion();

} // namespace orvane
