#pragma once

#include <QImage>

class QWidget;

namespace orvane {

// Gives the window's native surface `picture` as the background the window system shows before the
// program paints anything (on X11, the window's background pixmap), so a window that is being mapped
// shows its skin from its first frame. `picture` is in device pixels. Does nothing where the window
// system has no such background, or before the window has its native surface.
void SetNativeBackground(QWidget& window, const QImage& picture);

} // namespace orvane
