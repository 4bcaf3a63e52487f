// The options dialog on a real X server (run under xvfb-run): a backdrop shows through the keyed parts of
// the skin, the skin and the controls are drawn, and the screen is saved for a look.
#include "game/options_dialog.h"

#include "tests/support/testutil.h"
#include "util/translations.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPalette>
#include <QScreen>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace orvane;

namespace {

// The inner frame of the dialog's skin (its rim drawn at x 10.5 to 189.5), in the dialog's coordinates,
// and the first column inside the skin's light outer rim.
constexpr int FrameLeft = 11;
constexpr int InsideOuterRim = 6;
constexpr int FrameRight = 189;

// The first and last column in `area` of `screen` that holds a light (text) pixel; -1 when none.
std::pair<int, int> LightColumns(const QImage& screen, QRect area) {
    int first = -1, last = -1;
    for (int x = area.left(); x <= area.right(); ++x)
        for (int y = area.top(); y <= area.bottom(); ++y)
            if (qGray(screen.pixel(x, y)) > 150) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return {first, last};
}

TEST(DialogOnScreen, ShapedSkinnedAndDrawn) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    // in the system's language, as the launcher shows it
    InstallTranslations(*QCoreApplication::instance(), QStringLiteral("orvane"));
    orvane::test::TempDir game;
    orvane::test::WriteFile(
        game.file("system/option.ini"),
        "[Video]\nGamePlayViewportX=1024\nGamePlayViewportY=768\nColorBits=32\nRefreshRate=60\n");
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(game.path()));

    QWidget backdrop(nullptr, Qt::Window | Qt::FramelessWindowHint);
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0, 160, 0));
    backdrop.setPalette(palette);
    backdrop.setAutoFillBackground(true);
    backdrop.setGeometry(0, 0, 400, 400);
    backdrop.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&backdrop));

    OptionsDialog dialog;
    dialog.showDialog();
    dialog.move(100, 80);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTest::qWait(300);
    const QImage screen =
        QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    QDir::setCurrent(saved);
    const QString out = qEnvironmentVariable("ORVANE_SCREENSHOT");
    if (!out.isEmpty()) {
        EXPECT_TRUE(screen.save(out));
    }

    const QImage skin(QStringLiteral(":/game/dialog_skin.png"));
    const auto* panel = dialog.findChild<QFrame*>(QStringLiteral("switchesPanel"));
    const auto* label = dialog.findChild<QLabel*>(QStringLiteral("resolutionLabel"));
    auto* apply = dialog.findChild<QToolButton*>(QStringLiteral("applyButton"));
    auto* loot = dialog.findChild<QComboBox*>(QStringLiteral("lootingList"));
    ASSERT_TRUE(panel && label && apply && loot);

    // the lists offer the screen's modes, and show the file's values
    auto* resolution = dialog.findChild<QComboBox*>(QStringLiteral("resolutionList"));
    auto* rate = dialog.findChild<QComboBox*>(QStringLiteral("refreshRateList"));
    ASSERT_TRUE(resolution && rate);
    const QSize screenSize = QGuiApplication::primaryScreen()->size();
    EXPECT_GE(resolution->findText(QStringLiteral("%1x%2").arg(screenSize.width()).arg(screenSize.height())),
              0);
    EXPECT_EQ(resolution->currentText(), "1024x768");
    EXPECT_EQ(rate->currentText(), RefreshRateText(60));

    const QPoint origin(100, 80);
    // keyed corner: the backdrop shows through
    EXPECT_EQ(screen.pixel(origin), QColor(0, 160, 0).rgb());
    EXPECT_EQ(QColor(skin.pixel(0, 0)), QColor(255, 0, 255));
    // bare surface: the skin, unscaled
    for (const QPoint p : {QPoint(20, 140), QPoint(100, 30), QPoint(8, 100)})
        EXPECT_EQ(screen.pixel(origin + p), skin.pixel(p) | 0xFF000000u) << p.x() << "," << p.y();
    // the panel paints itself
    EXPECT_EQ(screen.pixel(origin + panel->geometry().topLeft() + QPoint(90, 2)),
              QColor(0x24, 0x37, 0x55).rgb());
    // label text in its light colour
    int bright = 0;
    const QRect text = label->geometry().translated(origin);
    for (int y = text.top(); y <= text.bottom(); ++y)
        for (int x = text.left(); x <= text.right(); ++x)
            bright += qGray(screen.pixel(x, y)) > 150;
    EXPECT_GT(bright, 10);

    // each label's text is drawn whole inside the frame, clear of the control it names (the rows from
    // the outer rim to the control are looked at, so text that sticks out is seen)
    for (const auto& [labelName, controlName] :
         {std::pair{"resolutionLabel", "resolutionList"}, std::pair{"colourQualityLabel", "colourDepthList"},
          std::pair{"refreshRateLabel", "refreshRateList"}, std::pair{"lootLabel", "lootingList"}}) {
        SCOPED_TRACE(labelName);
        const auto* named = dialog.findChild<QLabel*>(QString::fromLatin1(labelName));
        const auto* control = dialog.findChild<QWidget*>(QString::fromLatin1(controlName));
        ASSERT_TRUE(named && control);
        EXPECT_LE(named->sizeHint().width(), named->width()) << "the text is cut by its own label";
        const QRect rows(origin.x() + InsideOuterRim, origin.y() + named->geometry().top(),
                         control->x() - InsideOuterRim, named->height());
        const auto [first, last] = LightColumns(screen, rows);
        ASSERT_GE(first, 0) << "no text drawn";
        EXPECT_GT(first, origin.x() + FrameLeft);
        EXPECT_LT(last, origin.x() + control->x());
        EXPECT_LT(last, origin.x() + FrameRight);
    }
    // the switches' labels inside their panel
    for (const char* name : {"lowDetailsLabel", "fullScreenLabel"}) {
        const auto* named = dialog.findChild<QLabel*>(QString::fromLatin1(name));
        ASSERT_TRUE(named);
        EXPECT_TRUE(panel->rect().contains(named->geometry())) << name;
        EXPECT_LE(named->sizeHint().width(), named->width()) << name;
    }

    // flat buttons: a border only while the pointer is over them
    const QPoint edge = apply->geometry().topLeft() + QPoint(30, 0);
    EXPECT_EQ(screen.pixel(origin + edge), skin.pixel(edge) | 0xFF000000u);
    QTest::mouseMove(apply, QPoint(30, 12));
    QTest::qWait(300);
    const QImage hovered =
        QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(hovered.pixel(origin + edge), QColor(0x8C, 0x9D, 0xBA).rgb());
    QTest::mouseMove(&dialog, QPoint(20, 140));
    QTest::qWait(300);

    // the open loot list in the dialog's colours
    loot->showPopup();
    QWidget* popup = loot->view()->window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    QTest::qWait(300);
    const QImage listed =
        QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    if (!out.isEmpty()) {
        EXPECT_TRUE(listed.save(QString(out).replace(".png", "-list.png")));
    }
    const QRect area = popup->geometry();
    EXPECT_EQ(listed.pixel(area.right() - 4, area.bottom() - 4), QColor(0x2F, 0x3C, 0x53).rgb());
    loot->hidePopup();
}

} // namespace
