/*
 * Checks how key-coloured skin pictures become window shapes, which picture is used at a given
 * pixel ratio, how branding replaces built-in pictures and how a skinned window is dragged. The
 * region tests compare SkinRegion with a plain per-pixel reference, and later tests then use
 * SkinRegion as the expected window mask. Apart from one test that reads the real skins from the
 * assets folder, pictures are small ones made in code and saved to a temporary folder where a file
 * is needed, with distinct flat colours telling which source was painted.
 */
#include "skin/look.h"
#include "skin/skin.h"

#include "tests/support/testutil.h"

#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <string>

namespace orvane {
namespace {

const QRgb kKey = qRgb(0, 255, 0);

// Pixels of `region` inside the image, as a picture: white inside, black outside.
QImage Rasterise(const QRegion& region, QSize size) {
    // Same format as in Expected, because QImage comparison also compares formats. Region pixels
    // beyond the image are not visible here; the bounding check in the test catches those.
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
    // The mask drops the alpha byte, so two pixels of the same colour but different alpha count as
    // equal.
    const QRgb key = skin.pixel(0, 0) & 0xFFFFFF;
    for (int y = 0; y < skin.height(); ++y)
        for (int x = 0; x < skin.width(); ++x)
            image.setPixel(x, y, (skin.pixel(x, y) & 0xFFFFFF) == key ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    return image;
}

struct RegionCase {
    const char* name;
    QImage (*make)();
    // A count given by the case itself, so a mistake shared by SkinRegion and Expected still
    // shows.
    int pixelsInside;
};

QImage Filled(QRgb colour, QImage::Format format = QImage::Format_RGB888) {
    // In the default format seven pixels of 3 bytes make 21 bytes, and QImage pads a row to 24, so
    // code that ignores the row stride would go wrong from the second row on.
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
    // The rectangles of a QRegion do not overlap, so their areas add up to the pixel count.
    for (const QRect& r : region)
        inside += r.width() * r.height();
    EXPECT_EQ(inside, GetParam().pixelsInside);
    // An empty region has a null bounding rectangle, which contains() rejects, so it is let
    // through first.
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
                                                          // This pixel and the next two each differ from the
                                                          // key by 1 in a single channel, so only an exact
                                                          // match may count as key and all three stay inside.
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
                                                          // The corner makes red the key, so the green
                                                          // background is inside and the two red pixels are
                                                          // out, which leaves 33.
                                                          image.setPixel(0, 0, qRgb(200, 10, 10));
                                                          image.setPixel(6, 0, qRgb(200, 10, 10));
                                                          return image;
                                                      },
                                                      7 * 5 - 2},
                                           RegionCase{"HolesAndRunsInEveryRow",
                                                      [] {
                                                          QImage image = Filled(qRgb(9, 9, 9));
                                                          // The condition holds where x and y leave the same
                                                          // remainder by 4: two pixels in rows 0, 1, 2 and 4
                                                          // and one in row 3, which is 9. The corner is among
                                                          // them, so kKey is the key.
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
                                                          // Only the alpha differs, so this pixel still counts
                                                          // as key; the one at (3, 3) is the single pixel
                                                          // inside.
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

// Every skin at 2x is keyed exactly where its 1x picture, doubled, is: the window's shape comes from the
// 1x picture, so a 2x pixel keyed inside that shape would show the key colour along the outline.
TEST(SkinPictures, TheTwiceAsLargeSkinIsKeyedByTheDoubledOutline) {
    for (const char* name : {"skin", "dialog_skin"}) {
        const QString base = QStringLiteral(ORVANE_TESTS_DIR "/../assets/") + QLatin1String(name);
        // RGB32 makes every pixel opaque, so comparing whole pixel values compares colours alone.
        const QImage small = QImage(base + ".png").convertToFormat(QImage::Format_RGB32);
        const QImage large = QImage(base + "@2x.png").convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(small.isNull()) << name;
        ASSERT_EQ(large.size(), small.size() * 2) << name;
        const QRgb key = small.pixel(0, 0);
        EXPECT_EQ(large.pixel(0, 0), key) << name;
        int mismatches = 0;
        // Halving with integer division maps each 2 by 2 block to one small pixel, for example x 6
        // and 7 both to 3. The size check above keeps those reads in range, and a difference in
        // either direction counts as a mismatch.
        for (int y = 0; y < large.height(); ++y)
            for (int x = 0; x < large.width(); ++x)
                mismatches += (large.pixel(x, y) == key) != (small.pixel(x / 2, y / 2) == key);
        EXPECT_EQ(mismatches, 0) << name;
    }
}

struct PictureCase {
    const char* name;
    bool withLarge; // a name@2x.png lies beside the picture
    // The pixel ratio asked for, while loadedRatio is the one the picture comes back with; at 1.25
    // with a large form present that is 2.0.
    qreal ratio;
    QSize pixels; // of the picture loaded
    qreal loadedRatio;
};

class PictureChoice : public ::testing::TestWithParam<PictureCase> {};

TEST_P(PictureChoice, TheTwiceAsLargeFormOnlyAboveOneX) {
    const PictureCase& c = GetParam();
    test::TempDir folder;
    QImage small(10, 6, QImage::Format_RGB32);
    small.fill(Qt::red);
    ASSERT_TRUE(small.save(folder.file("button.png")));
    if (c.withLarge) {
        QImage large(20, 12, QImage::Format_RGB32);
        large.fill(Qt::blue);
        ASSERT_TRUE(large.save(folder.file("button@2x.png")));
    }
    const QPixmap picture = LoadPicture(folder.file("button.png"), c.ratio);
    EXPECT_EQ(picture.size(), c.pixels);
    EXPECT_EQ(picture.devicePixelRatio(), c.loadedRatio);
    EXPECT_EQ(picture.deviceIndependentSize().toSize(), QSize(10, 6)) << "draws at the 1x size";
}

// Without the large form a ratio of 2.0 falls back to the 1x picture and its ratio of 1.0, not to
// an upscaled picture.
INSTANTIATE_TEST_SUITE_P(
    Ratios, PictureChoice,
    ::testing::Values(PictureCase{"OneX", true, 1.0, {10, 6}, 1.0},
                      PictureCase{"TwoX", true, 2.0, {20, 12}, 2.0},
                      PictureCase{"BetweenTakesTheSharperOne", true, 1.25, {20, 12}, 2.0},
                      PictureCase{"TwoXWithoutTheLargeForm", false, 2.0, {10, 6}, 1.0}),
    [](const ::testing::TestParamInfo<PictureCase>& info) { return std::string(info.param.name); });

TEST(SkinnedWindowSkin, PaintedAndShapedBeforeItIsShown) {
    test::TempDir folder;
    QImage skin(8, 6, QImage::Format_RGB32);
    skin.fill(qRgb(40, 50, 60));
    skin.setPixel(0, 0, kKey);
    skin.setPixel(7, 5, kKey);
    ASSERT_TRUE(skin.save(folder.file("skin.png")));
    SkinnedWindow window;
    window.resize(8, 6);
    window.setSkin(folder.file("skin.png"));
    EXPECT_EQ(window.mask(), SkinRegion(skin));
    // grab() renders the widget without showing it, and the conversion gives opaque pixels that
    // compare equal to qRgb values.
    const QImage painted = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(painted.pixel(3, 3), qRgb(40, 50, 60));
}

// The skin's pair: the 2x picture is decoded only where a screen can show it, and a pair handed in
// (an operator's branding) shapes the window by its 1x picture without anything read again.
TEST(SkinnedWindowSkin, APairIsDecodedOnceAndShapesByIts1xPicture) {
    test::TempDir folder;
    QImage skin(8, 6, QImage::Format_RGB32);
    skin.fill(qRgb(40, 50, 60));
    skin.setPixel(0, 0, kKey);
    ASSERT_TRUE(skin.save(folder.file("skin.png")));
    QImage large(16, 12, QImage::Format_RGB32);
    // A different colour from the 1x picture, so the painted pixel tells which was used. Being one
    // flat colour, it would give an empty region if the shape were taken from it.
    large.fill(qRgb(90, 80, 70));
    ASSERT_TRUE(large.save(folder.file("skin@2x.png")));
    EXPECT_TRUE(LoadPicturePair(folder.file("skin.png"), 1.0).large.isNull());
    EXPECT_EQ(LoadPicturePair(folder.file("skin.png"), 2.0).large.size(), QSize(16, 12));
    const QPixmap sharp = PixmapFor(PicturePair{skin, large}, 2.0);
    EXPECT_EQ(sharp.devicePixelRatio(), 2.0);
    EXPECT_EQ(sharp.deviceIndependentSize().toSize(), QSize(8, 6));

    // the files are gone: what is painted comes from the pair
    QFile::remove(folder.file("skin.png"));
    SkinnedWindow window;
    window.resize(8, 6);
    window.setSkin(PicturePair{skin, large});
    EXPECT_EQ(window.mask(), SkinRegion(skin));
    EXPECT_EQ(window.skinImage(), skin);
    const QImage painted = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The expected colour depends on the machine: the large picture is used when PictureRatio() is
    // above 1.
    EXPECT_EQ(painted.pixel(3, 3), PictureRatio() > 1.0 ? qRgb(90, 80, 70) : qRgb(40, 50, 60));
}

// The look takes a picture from the branding by the built-in one's file name, and the built-in one
// where the branding has none.
TEST(LookPictures, TheBrandingsWhereItHasThemTheBuiltInElsewhere) {
    test::TempDir builtIn;
    QImage exit(10, 6, QImage::Format_RGB32);
    exit.fill(qRgb(1, 2, 3));
    ASSERT_TRUE(exit.save(builtIn.file("exit_normal.png")));
    // Both built-in files hold the same colour, so (200, 100, 50) for the play picture can only
    // come from the branding.
    ASSERT_TRUE(exit.save(builtIn.file("play_normal.png")));
    QImage play(10, 6, QImage::Format_RGB32);
    play.fill(qRgb(200, 100, 50));
    QImage icon(4, 4, QImage::Format_RGB32);
    icon.fill(Qt::red);
    Branding branding;
    branding.add(QStringLiteral("play_normal.png"), PicturePair{play, play.scaled(20, 12)});
    branding.add(QStringLiteral("icon.png"), PicturePair{icon, icon.scaled(8, 8)});
    // This moves the branding into the look, so it must not be used after this line.
    const Look look(std::move(branding));

    EXPECT_EQ(look.picture(builtIn.file("play_normal.png")).toImage().pixel(5, 3), qRgb(200, 100, 50));
    EXPECT_EQ(look.picture(builtIn.file("exit_normal.png")).toImage().pixel(5, 3), qRgb(1, 2, 3));
    EXPECT_EQ(look.skin(builtIn.file("play_normal.png")).normal, play);
    EXPECT_EQ(look.icon().availableSizes(), (QList<QSize>{QSize(4, 4), QSize(8, 8)}));
    EXPECT_EQ(Look().picture(builtIn.file("play_normal.png")).toImage().pixel(5, 3), qRgb(1, 2, 3));
}

// A skinned window with one child control, to drag by its surface.
class Draggable final : public SkinnedWindow {
public:
    Draggable() {
        resize(100, 80);
        child = new QLabel(QStringLiteral("child"), this);
        // Covers x 60 to 89 and y 50 to 69; the press at (70, 60) in the drag table lands on it
        // and the other presses miss it.
        child->setGeometry(60, 50, 30, 20);
    }
    QLabel* child;
};

struct DragCase {
    const char* name;
    Qt::MouseButton button;
    QPoint press;
    QPoint move;
    // The difference between move and press, for example (15, 7) minus (10, 10) is (5, -3); it is
    // (0, 0) where the press starts no drag.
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
    // Read after the window is exposed, since the window system may place it elsewhere than asked;
    // the checks use differences from it.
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
    // Two moves on the bare surface with no button held, so a window that took movement alone for
    // a drag would shift.
    QTest::mouseMove(window.windowHandle(), {10, 10});
    QTest::mouseMove(window.windowHandle(), {40, 40});
    EXPECT_EQ(window.pos(), QPoint(300, 200));
    EXPECT_FALSE(window.isDragging());
}

} // namespace
} // namespace orvane
