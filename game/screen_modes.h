#pragma once

#include "game/options_file.h"

namespace orvane {

// The screen sizes the game can be given, in device pixels: every video mode the window system lists
// (VideoModes, game/video_modes.h), and every screen's current size.
ScreenSizes ScreenModes();

} // namespace orvane
