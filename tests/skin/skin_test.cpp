#include "skin/skin.h"

#include <QLabel>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <string>

namespace orvane {
namespace {

const QRgb kKey = qRgb(0, 255, 0);

// Pixels of `region` inside the image, as a picture: white inside, black outside.
QImage Rasterise(const QRegion& region, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::black);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            if (region.contains(QPoint(x, y)))
                image.setPixel(x, y, qRgb(255, 255, 255));
    return image;
}

QImage Expected(const QImage& skin) {
    QImage image(skin.size(), QImage::Format_RGB32);
    const QRgb key = skin.pixel(0, 0) & 0xFFFFFF;
    for (int y = 0; y < skin.height(); ++y)
        for (int x = 0; x < skin.width(); ++x)
            image.setPixel(x, y, (skin.pixel(x, y) & 0xFFFFFF) == key ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    return image;
}

struct RegionCase {
    const char* name;
    QImage (*make)();
    int pixelsInside;
};

QImage Filled(QRgb colour, QImage::Format format = QImage::Format_RGB888) {
    QImage image(7, 5, format);
    image.fill(colour);
    return image;
}

class SkinRegionCases : public ::testing::TestWithParam<RegionCase> {};

TEST_P(SkinRegionCases, HoldsExactlyTheNonKeyPixels) {
    const QImage skin = GetParam().make();
    const QRegion region = SkinRegion(skin);
    EXPECT_EQ(Rasterise(region, skin.size()), Expected(skin));
    int inside = 0;
    for (const QRect& r : region)
        inside += r.width() * r.height();
    EXPECT_EQ(inside, GetParam().pixelsInside);
    EXPECT_TRUE(region.boundingRect().isEmpty() ||
                QRect(QPoint(), skin.size()).contains(region.boundingRect()));
}

INSTANTIATE_TEST_SUITE_P(Skins, SkinRegionCases,
                         ::testing::Values(RegionCase{"OnlyTopLeftKeyed",
                                                      [] {
                                                          QImage image = Filled(qRgb(20, 30, 40));
                                                          image.setPixel(0, 0, kKey);
                                                          return image;
                                                      },
                                                      7 * 5 - 1},
                                           RegionCase{"OneStepFromTheKeyStaysIn",
                                                      [] {
                                                          QImage image = Filled(kKey);
                                                          image.setPixel(3, 2, qRgb(0, 254, 0));
                                                          image.setPixel(4, 2, qRgb(1, 255, 0));
                                                          image.setPixel(6, 4, qRgb(0, 255, 1));
                                                          return image;
                                                      },
                                                      3},
                                           RegionCase{"AllKeyedIsEmpty", [] { return Filled(kKey); }, 0},
                                           RegionCase{"KeyIsWhateverTheCornerHolds",
                                                      [] {
                                                          QImage image = Filled(kKey);
                                                          image.setPixel(0, 0, qRgb(200, 10, 10));
                                                          image.setPixel(6, 0, qRgb(200, 10, 10));
                                                          return image;
                                                      },
                                                      7 * 5 - 2},
                                           RegionCase{"HolesAndRunsInEveryRow",
                                                      [] {
                                                          QImage image = Filled(qRgb(9, 9, 9));
                                                          for (int y = 0; y < 5; ++y)
                                                              for (int x = 0; x < 7; ++x)
                                                                  if ((x * 3 + y * 5) % 4 == 0)
                                                                      image.setPixel(x, y, kKey);
                                                          return image;
                                                      },
                                                      7 * 5 - 9},
                                           RegionCase{"AlphaIsNotPartOfTheColour",
                                                      [] {
                                                          QImage image = Filled(qRgba(0, 255, 0, 255),
                                                                                QImage::Format_ARGB32);
                                                          image.setPixel(2, 2, qRgba(0, 255, 0, 10));
                                                          image.setPixel(3, 3, qRgba(5, 5, 5, 255));
                                                          return image;
                                                      },
                                                      1}),
                         [](const ::testing::TestParamInfo<RegionCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(SkinRegion, NullImageGivesNoRegion) {
    EXPECT_TRUE(SkinRegion(QImage()).isEmpty());
}

// A skinned window with one child control, to drag by its surface.
class Draggable final : public SkinnedWindow {
public:
    Draggable() {
        resize(100, 80);
        child = new QLabel(QStringLiteral("child"), this);
        child->setGeometry(60, 50, 30, 20);
    }
    QLabel* child;
};

struct DragCase {
    const char* name;
    Qt::MouseButton button;
    QPoint press;
    QPoint move;
    QPoint moved; // how far the window goes
};

class WindowDrag : public ::testing::TestWithParam<DragCase> {};

TEST_P(WindowDrag, FollowsThePointerFromAPressOnTheBareSurface) {
    const DragCase& c = GetParam();
    Draggable window;
    window.move(300, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QWindow* handle = window.windowHandle();
    const QPoint start = window.pos();

    QTest::mousePress(handle, c.button, {}, c.press);
    QTest::mouseMove(handle, c.move);
    EXPECT_EQ(window.pos() - start, c.moved);
    // the pointer did not move: relative to the moved window it is back at the press point
    QTest::mouseMove(handle, c.move - c.moved);
    EXPECT_EQ(window.pos() - start, c.moved);
    QTest::mouseRelease(handle, c.button, {}, c.move - c.moved);
    EXPECT_FALSE(window.isDragging());
    QTest::mouseMove(handle, c.move - c.moved + QPoint(20, 20));
    EXPECT_EQ(window.pos() - start, c.moved) << "a move after the release must not drag";
}

INSTANTIATE_TEST_SUITE_P(
    Drags, WindowDrag,
    ::testing::Values(DragCase{"LeftButton", Qt::LeftButton, {10, 10}, {15, 7}, {5, -3}},
                      DragCase{"RightButton", Qt::RightButton, {10, 10}, {15, 7}, {5, -3}},
                      DragCase{"MiddleButton", Qt::MiddleButton, {40, 5}, {10, 30}, {-30, 25}},
                      DragCase{"PressOnAChildStartsNone", Qt::LeftButton, {70, 60}, {80, 70}, {0, 0}}),
    [](const ::testing::TestParamInfo<DragCase>& info) { return std::string(info.param.name); });

TEST(WindowDrag, MovesWithoutAPressDoNothing) {
    Draggable window;
    window.move(300, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::mouseMove(window.windowHandle(), {10, 10});
    QTest::mouseMove(window.windowHandle(), {40, 40});
    EXPECT_EQ(window.pos(), QPoint(300, 200));
    EXPECT_FALSE(window.isDragging());
}

} // namespace
} // namespace orvane
