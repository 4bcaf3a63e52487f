/*
 * Checks where a window is placed on a screen's work area and how far the scale ratio is lowered
 * so that the window fits the screen's pixels. Both calculations have a table of cases and one
 * parameterised test that compares the result for a row with the row's expected value. No window
 * is created.
 */
#include "launcher/window_placement.h"

#include <gtest/gtest.h>

#include <string>

namespace orvane {
namespace {

struct PlaceCase {
    const char* name;
    QSize size;
    QRect available;
    QPoint at;
};

class WindowPlace : public ::testing::TestWithParam<PlaceCase> {};

// The window is centred with the half pixel dropped, and the area's own origin is added: for
// PanelOnTop, (994 - 599) / 2 gives 197, and 30 more is 227. Where the window is larger than the
// area, the offset is held at 0.
TEST_P(WindowPlace, WhollyOnTheWorkArea) {
    const PlaceCase& c = GetParam();
    EXPECT_EQ(PlaceWindow(c.size, c.available), c.at);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, WindowPlace,
    ::testing::Values(PlaceCase{"Centred", {800, 599}, {0, 0, 1280, 1024}, {240, 212}},
                      PlaceCase{
                          "SecondScreenRightOfTheFirst", {800, 599}, {1920, 0, 1280, 1024}, {2160, 212}},
                      PlaceCase{"PanelOnTop", {800, 599}, {0, 30, 1280, 994}, {240, 227}},
                      PlaceCase{"ExactFit", {800, 599}, {0, 0, 800, 599}, {0, 0}},
                      PlaceCase{"TooLargeKeepsItsTopLeftOnScreen", {800, 599}, {0, 0, 640, 512}, {0, 0}},
                      PlaceCase{"ScreenLeftOfTheOrigin", {200, 250}, {-1280, 0, 1280, 1024}, {-740, 387}}),
    [](const ::testing::TestParamInfo<PlaceCase>& info) { return std::string(info.param.name); });

struct RatioCase {
    const char* name;
    QSize availablePixels;
    qreal ratio;
    qreal lowered; // 0: keeps its ratio
};

class WindowRatio : public ::testing::TestWithParam<RatioCase> {};

// At ratio 3.0 the window needs 2400 by 1797 pixels, too many for 1920 by 1200, while 2.0 needs
// 1600 by 1198 and fits. Lowering stops at 1.0 even where the window is still too large.
TEST_P(WindowRatio, LoweredUntilTheWindowFits) {
    const RatioCase& c = GetParam();
    const auto lowered = LoweredRatio({800, 599}, c.availablePixels, c.ratio);
    if (c.lowered == 0) {
        EXPECT_FALSE(lowered.has_value());
    } else {
        ASSERT_TRUE(lowered.has_value());
        EXPECT_EQ(*lowered, c.lowered);
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, WindowRatio,
                         ::testing::Values(RatioCase{"OneXFits", {1280, 1024}, 1.0, 0},
                                           RatioCase{"TwoXOnALargeScreen", {2560, 1440}, 2.0, 0},
                                           RatioCase{"TwoXExactFit", {1600, 1198}, 2.0, 0},
                                           RatioCase{"TwoXOnASmallScreen", {1280, 1024}, 2.0, 1.0},
                                           RatioCase{"ThreeXGoesToTwo", {1920, 1200}, 3.0, 2.0},
                                           RatioCase{"FractionalGoesToOne", {1024, 768}, 1.5, 1.0},
                                           RatioCase{"OneXTooLargeStaysOneX", {640, 480}, 1.0, 0},
                                           RatioCase{"ScreenSmallerThanOneX", {640, 480}, 2.0, 1.0}),
                         [](const ::testing::TestParamInfo<RatioCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace orvane
