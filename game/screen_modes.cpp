/*
 * Combines the listed video modes with each screen's present size and drops sizes without area
 * from both lists.
 */
#include "game/screen_modes.h"

#include "game/video_modes.h"

#include <QGuiApplication>
#include <QScreen>

namespace orvane {

ScreenSizes ScreenModes() {
    ScreenSizes sizes;
    sizes.modes = VideoModes();
    // Qt reports geometry in scaled units: 1536x864 at ratio 1.25 becomes 1920x1080.
    for (const QScreen* screen : QGuiApplication::screens())
        sizes.current.append((QSizeF(screen->geometry().size()) * screen->devicePixelRatio()).toSize());
    const auto empty = [](QSize size) { return size.width() <= 0 || size.height() <= 0; };
    sizes.modes.removeIf(empty);
    sizes.current.removeIf(empty);
    return sizes;
}

} // namespace orvane
