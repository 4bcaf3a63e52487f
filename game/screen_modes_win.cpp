/*
 * Collects the modes of the desktop's display devices through Win32 and the screens' present sizes
 * through Qt, then drops sizes without area from both lists.
 */
#include "game/screen_modes.h"

#include <QGuiApplication>
#include <QScreen>

#include <windows.h>

namespace orvane {

ScreenSizes ScreenModes() {
    ScreenSizes sizes;
    // every mode every display device attached to the desktop lists
    DISPLAY_DEVICEW device = {};
    // Windows requires the structure's size to be set before the call.
    device.cb = sizeof device;
    for (DWORD index = 0; ::EnumDisplayDevicesW(nullptr, index, &device, 0); ++index) {
        if (!(device.StateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP))
            continue;
        DEVMODEW mode = {};
        mode.dmSize = sizeof mode;
        // Number 0 makes Windows load the device's mode list, which the later numbers read; a zero
        // return ends it.
        for (DWORD number = 0; ::EnumDisplaySettingsW(device.DeviceName, number, &mode); ++number)
            sizes.modes.append(QSize(int(mode.dmPelsWidth), int(mode.dmPelsHeight)));
    }
    for (const QScreen* screen : QGuiApplication::screens())
        sizes.current.append((QSizeF(screen->geometry().size()) * screen->devicePixelRatio()).toSize());
    const auto empty = [](QSize size) { return size.width() <= 0 || size.height() <= 0; };
    sizes.modes.removeIf(empty);
    sizes.current.removeIf(empty);
    return sizes;
}

} // namespace orvane
