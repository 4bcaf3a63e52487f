#pragma once

#include <QList>
#include <QSize>

namespace orvane {

// The video modes the window system lists, in device pixels, in no order and with repeats: the X
// server's RandR extension on its screens (none on other platforms; game/video_modes.cpp), every
// display device attached to the desktop on Windows (EnumDisplaySettingsW; game/video_modes_win.cpp).
QList<QSize> VideoModes();

} // namespace orvane
