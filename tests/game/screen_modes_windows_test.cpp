// The screen modes the options dialog offers, on Windows: every display device's modes.
#include "game/options_file.h"
#include "game/screen_modes.h"

#include <gtest/gtest.h>

#include <windows.h>

using namespace orvane;

// The display's current mode is among the modes offered, none is empty, and the choices the dialog
// makes of them hold every one of them.
TEST(ScreenModesWindowsTest, DisplayModesOffered) {
    DEVMODEW current = {};
    current.dmSize = sizeof current;
    if (!::EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &current))
        GTEST_SKIP() << "no display here";
    const QSize now(int(current.dmPelsWidth), int(current.dmPelsHeight));
    const ScreenSizes sizes = ScreenModes();
    ASSERT_FALSE(sizes.modes.isEmpty());
    EXPECT_TRUE(sizes.modes.contains(now)) << now.width() << "x" << now.height();
    for (const QSize& mode : sizes.modes)
        EXPECT_TRUE(mode.width() > 0 && mode.height() > 0);
    const QList<QSize> choices = ResolutionChoices(sizes, std::nullopt);
    for (const QSize& mode : sizes.modes)
        EXPECT_TRUE(choices.contains(mode)) << mode.width() << "x" << mode.height();
}
