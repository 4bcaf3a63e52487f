/*
 * Walks the display devices by index and, for those on the desktop, their modes by number, until
 * Windows reports no more.
 */
#include "game/video_modes.h"

#include <windows.h>

namespace orvane {

QList<QSize> VideoModes() {
    QList<QSize> sizes;
    // every mode every display device attached to the desktop lists
    DISPLAY_DEVICEW device = {};
    device.cb = sizeof device;
    for (DWORD index = 0; ::EnumDisplayDevicesW(nullptr, index, &device, 0); ++index) {
        if (!(device.StateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP))
            continue;
        DEVMODEW mode = {};
        mode.dmSize = sizeof mode;
        // One size can come back for several refresh rates and colour depths, hence the repeats.
        for (DWORD number = 0; ::EnumDisplaySettingsW(device.DeviceName, number, &mode); ++number)
            sizes.append(QSize(int(mode.dmPelsWidth), int(mode.dmPelsHeight)));
    }
    return sizes;
}

} // namespace orvane
