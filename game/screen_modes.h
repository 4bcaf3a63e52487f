#pragma once

#include "game/options_file.h"

namespace orvane {

// The screen sizes the game can be given, in device pixels: every video mode the X server's RandR
// extension lists for its screens (none on other window systems), and every screen's current size.
ScreenSizes ScreenModes();

} // namespace orvane
