#include "game/options_dialog.h"
#include "tests/launcher/launcher_folders.h"
#include "launcher/news_page.h"
#include "tests/support/testutil.h"
#include "launcher/main_window.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <string>

namespace orvane {
namespace {

using test::Exists;
using test::TempDir;
using test::WriteFile;

struct LayoutCase {
    const char* name;
    QWidget* (*control)(MainWindow&);
    QRect geometry;
    bool shown;
};

class MainWindowLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(MainWindowLayout, ControlSitsWhereTheLayoutPutsIt) {
    MainWindow window;
    QWidget* control = GetParam().control(window);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->geometry(), GetParam().geometry);
    EXPECT_EQ(!control->isHidden(), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Controls, MainWindowLayout,
    ::testing::Values(
        LayoutCase{"Gauge1", [](MainWindow& w) -> QWidget* { return w.Gauge1; }, {128, 531, 318, 5}, true},
        LayoutCase{"Gauge2", [](MainWindow& w) -> QWidget* { return w.Gauge2; }, {128, 546, 318, 5}, true},
        LayoutCase{"Label1", [](MainWindow& w) -> QWidget* { return w.Label1; }, {34, 525, 75, 13}, true},
        LayoutCase{"Label2", [](MainWindow& w) -> QWidget* { return w.Label2; }, {34, 541, 71, 13}, true},
        LayoutCase{"Label3", [](MainWindow& w) -> QWidget* { return w.Label3; }, {128, 512, 318, 13}, true},
        LayoutCase{"Label5", [](MainWindow& w) -> QWidget* { return w.Label5; }, {112, 506, 351, 21}, false},
        LayoutCase{"ImgBtn1", [](MainWindow& w) -> QWidget* { return w.ImgBtn1; }, {686, 485, 96, 99}, false},
        LayoutCase{"ImgBtn2", [](MainWindow& w) -> QWidget* { return w.ImgBtn2; }, {469, 506, 101, 27}, true},
        LayoutCase{"ImgBtn3", [](MainWindow& w) -> QWidget* { return w.ImgBtn3; }, {469, 536, 101, 27}, true},
        LayoutCase{"ImgBtn4", [](MainWindow& w) -> QWidget* { return w.ImgBtn4; }, {768, 15, 20, 20}, true},
        LayoutCase{"ImgBtn5", [](MainWindow& w) -> QWidget* { return w.ImgBtn5; }, {713, 19, 52, 15}, true},
        LayoutCase{"Panel1", [](MainWindow& w) -> QWidget* { return w.Panel1; }, {14, 46, 774, 434}, false},
        LayoutCase{"Panel2", [](MainWindow& w) -> QWidget* { return w.Panel2; }, {-2, -2, 790, 450}, true}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

TEST(MainWindowLayout, WindowTextsPicturesAndStackingOrder) {
    MainWindow window;
    EXPECT_EQ(window.size(), QSize(800, 599));
    EXPECT_EQ(window.Label3->text(), QStringLiteral("... Loading ..."));
    EXPECT_EQ(window.Label1->text(), QStringLiteral("File Download"));
    EXPECT_EQ(window.Label2->text(), QStringLiteral("Total Progress"));
    EXPECT_EQ(window.Label5->text(), QStringLiteral("SELF-UPDATE IN PROGRESS! PLEASE WAIT!"));
    EXPECT_EQ(window.Label1->font().pixelSize(), 11);
    EXPECT_EQ(window.Label5->font().pixelSize(), 13);
    EXPECT_TRUE(window.Label5->font().bold());
    EXPECT_EQ(window.Image1.size(), QSize(800, 599));
    EXPECT_EQ(window.Image1.pixelColor(0, 0), QColor(0, 255, 0));
    const std::pair<ImageButton*, QSize> buttons[] = {{window.ImgBtn1, {96, 99}},
                                                  {window.ImgBtn2, {101, 27}},
                                                  {window.ImgBtn3, {101, 27}},
                                                  {window.ImgBtn4, {20, 20}},
                                                  {window.ImgBtn5, {52, 15}}};
    for (const auto& [button, size] : buttons) {
        EXPECT_EQ(button->Pic().size(), size);
        EXPECT_EQ(button->PicUp().size(), size);
        EXPECT_EQ(button->PicDown().size(), size);
        EXPECT_EQ(button->Picture().toImage(), button->Pic().toImage()) << "starts with its normal look";
        EXPECT_NE(button->PicUp().toImage(), button->Pic().toImage());
        EXPECT_NE(button->PicDown().toImage(), button->PicUp().toImage());
    }
    // Label5 over Label3; the panel over everything
    const QObjectList& children = window.children();
    EXPECT_GT(children.indexOf(window.Label5), children.indexOf(window.Label3));
    EXPECT_EQ(children.indexOf(window.Panel1), children.size() - 1);
}

struct GaugeCase {
    const char* name;
    qint64 max;
    qint64 pos;
    qint64 shownPos;
    int filled; // of 318 pixels
};

class GaugeValues : public ::testing::TestWithParam<GaugeCase> {};

TEST_P(GaugeValues, PositionIsKeptWithinTheMaximum) {
    MainWindow window;
    window.SetGaugeMax(Gauge::Total, GetParam().max);
    window.SetGaugePos(Gauge::Total, GetParam().pos);
    EXPECT_EQ(window.GaugePos(Gauge::Total), GetParam().shownPos);
    EXPECT_EQ(window.Gauge2->FilledWidth(), GetParam().filled);
    EXPECT_EQ(window.GaugePos(Gauge::File), 0) << "the other gauge is untouched";
}

INSTANTIATE_TEST_SUITE_P(
    Values, GaugeValues,
    ::testing::Values(GaugeCase{"Half", 100, 50, 50, 159}, GaugeCase{"Full", 7, 7, 7, 318},
                      GaugeCase{"OverTheMaximum", 100, 250, 100, 318}, GaugeCase{"Negative", 100, -5, 0, 0},
                      GaugeCase{"ZeroMaximum", 0, 10, 0, 0},
                      // sizes whose product with the width overflows 64 bits
                      GaugeCase{"HugeSizes", 80'000'000'000'000'000LL, 40'000'000'000'000'000LL,
                                40'000'000'000'000'000LL, 159},
                      GaugeCase{"LargestSize", INT64_MAX, INT64_MAX / 4, INT64_MAX / 4, 79}),
    [](const ::testing::TestParamInfo<GaugeCase>& info) { return std::string(info.param.name); });

TEST(GaugeValues, LoweringTheMaximumPullsThePositionDown) {
    MainWindow window;
    window.SetGaugeMax(Gauge::File, 1000);
    window.SetGaugePos(Gauge::File, 900);
    window.AdvanceGauge(Gauge::File, 500);
    EXPECT_EQ(window.GaugePos(Gauge::File), 1000);
    window.SetGaugeMax(Gauge::File, 10);
    EXPECT_EQ(window.GaugePos(Gauge::File), 10);
}

// A main window in a temporary game folder and home, shown on the offscreen screen.
class MainWindowTest : public ::testing::Test, protected test::LauncherFolders {
protected:
    void SetUp() override {
        // a scheme the news panel refuses: no browser is started in these tests
        WriteFile(game.file(QStringLiteral("updater.ini")),
                  "[main]\nNewsUrl=file:///etc/hostname\nUpdatesUrl=http://127.0.0.1:1/\nLinkName=Orvane\n");
    }
    void ShowAndActivate(MainWindow& window) {
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // starting the game makes its folder the current one
    test::CurrentFolderGuard current_;
};

TEST_F(MainWindowTest, FirstActivationSetsUpOnceAndRefusesANonWebNewsAddress) {
    MainWindow window(paths);
    EXPECT_FALSE(window.State().isSetUp()) << "nothing is set up before the window is activated";
    ShowAndActivate(window);
    ASSERT_TRUE(window.State().isSetUp());
    EXPECT_EQ(window.State().AppDir, game.path());
    EXPECT_EQ(window.State().SettingsList->at(0), QStringLiteral("file:///etc/hostname"));
    EXPECT_EQ(desktop(), QStringList{QStringLiteral("Orvane.desktop")});
    EXPECT_FALSE(window.mask().isEmpty()) << "the skin gives the window its shape";
    EXPECT_FALSE(window.mask().contains(QPoint(0, 0)));
    EXPECT_EQ(window.WebBrowser2, nullptr);
    EXPECT_TRUE(window.Panel1->isHidden());

    // a later activation sets up nothing again
    window.State().StartupList->append(QStringLiteral("marker"));
    QFile::remove(home.file(QStringLiteral("Desktop/Orvane.desktop")));
    WriteFile(game.file(QStringLiteral("updater.ini")), "[main]\nLinkName=Again\n");
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    ShowAndActivate(window);
    EXPECT_EQ(*window.State().StartupList, QStringList{QStringLiteral("marker")});
    EXPECT_TRUE(desktop().isEmpty());
}

TEST_F(MainWindowTest, CloseReleasesTheListsAndDeletesTheManifest) {
    MainWindow window(paths);
    ShowAndActivate(window);
    WriteFile(game.file(QStringLiteral("updates.lst")), "a|1|2|0\n");
    QSignalSpy closed(&window, &MainWindow::Closed);
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, window.ImgBtn3->geometry().center());
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(window.State().StopRequest);
    EXPECT_FALSE(window.State().SettingsList || window.State().StartupList || window.State().FullCheckList);
    EXPECT_FALSE(Exists(game.file(QStringLiteral("updates.lst"))));
    EXPECT_TRUE(Exists(game.file(QStringLiteral("updater.ini"))));
}

TEST_F(MainWindowTest, CloseButtonAlsoClosesAndAMissingManifestIsNoError) {
    MainWindow window(paths);
    ShowAndActivate(window);
    QSignalSpy closed(&window, &MainWindow::Closed);
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, window.ImgBtn4->geometry().center());
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(window.State().isSetUp());
}

TEST_F(MainWindowTest, CloseBeforeTheSetUpDeletesNothing) {
    // the working folder holds a manifest that belongs to nobody: without AppDir nothing is touched
    const QString keep = QDir::current().absoluteFilePath(QStringLiteral("updates.lst"));
    const bool existed = Exists(keep);
    if (!existed)
        WriteFile(keep, "other");
    {
        MainWindow window(paths);
        QSignalSpy closed(&window, &MainWindow::Closed);
        window.close();
        EXPECT_EQ(closed.count(), 1);
        EXPECT_TRUE(window.State().StopRequest);
    }
    EXPECT_TRUE(Exists(keep));
    if (!existed)
        QFile::remove(keep);
}

TEST_F(MainWindowTest, OptionsDialogDisablesTheWindowUntilItHides) {
    MainWindow window(paths);
    OptionsDialog dialog;
    window.SetOptionsDialog(&dialog);
    ShowAndActivate(window);
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, window.ImgBtn5->geometry().center());
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(window.isEnabled());
    // the disabled window takes no clicks: the exit button does nothing now
    QSignalSpy closed(&window, &MainWindow::Closed);
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, window.ImgBtn3->geometry().center());
    EXPECT_EQ(closed.count(), 0);
    dialog.hide();
    EXPECT_TRUE(window.isEnabled());
}

// Clicks PLAY once the launch pass has shown it; returns the text of an error box that came up.
QString ClickPlay(MainWindow& window) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.ImgBtn1->isVisible(); }, 10000));
    QString shown;
    QTimer::singleShot(200, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->text();
            box->close();
        }
    });
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, window.ImgBtn1->geometry().center());
    QTest::qWait(300);
    return shown;
}

TEST_F(MainWindowTest, PlayWritesTheDefaultOptionFileAndClosesTheLauncher) {
    QDir().mkpath(game.file(QStringLiteral("system")));
    MainWindow window(paths);
    ShowAndActivate(window);
    QSignalSpy closed(&window, &MainWindow::Closed);
    EXPECT_EQ(ClickPlay(window), QString());
    EXPECT_EQ(closed.count(), 1) << "the launcher closes also when the game could not be started";
    const QSize screen = QGuiApplication::primaryScreen()->size();
    EXPECT_EQ(orvane::test::ReadFile(game.file(QStringLiteral("system/Option.ini"))),
              QStringLiteral("[Video]\r\nGamePlayViewportX=%1\r\nGamePlayViewportY=%2\r\n")
                  .arg(screen.width())
                  .arg(screen.height())
                  .toUtf8());
}

TEST_F(MainWindowTest, PlayWithoutASystemFolderShowsTheWriteErrorAndStaysOpen) {
    MainWindow window(paths);
    ShowAndActivate(window);
    QSignalSpy closed(&window, &MainWindow::Closed);
    const QString shown = ClickPlay(window);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Unable to write to "))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Option.ini"))) << shown.toStdString();
    EXPECT_EQ(closed.count(), 0);
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(Exists(game.file(QStringLiteral("system"))));
}

TEST_F(MainWindowTest, ControlSurfaceReachesItsControls) {
    MainWindow window(paths);
    window.SetStatus(QStringLiteral("All the files have been updated"));
    window.SetSelfUpdateNoticeVisible(true);
    window.SetPlayVisible(true);
    window.SetFullCheckEnabled(false);
    EXPECT_EQ(window.Label3->text(), QStringLiteral("All the files have been updated"));
    EXPECT_FALSE(window.Label5->isHidden());
    EXPECT_FALSE(window.ImgBtn1->isHidden());
    EXPECT_FALSE(window.ImgBtn2->isEnabled());
}

struct UrlCase {
    const char* url;
    bool shown;
};

class NewsAddress : public ::testing::TestWithParam<UrlCase> {};

TEST_P(NewsAddress, OnlyWebPagesAreShown) {
    EXPECT_EQ(IsNewsUrl(QUrl(QString::fromUtf8(GetParam().url), QUrl::StrictMode)), GetParam().shown)
        << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, NewsAddress,
    ::testing::Values(UrlCase{"https://news.example.org/", true},
                      UrlCase{"http://127.0.0.1:8080/news.html", true}, UrlCase{"HTTP://EXAMPLE.ORG/", true},
                      UrlCase{"file:///etc/passwd", false}, UrlCase{"javascript:alert(1)", false},
                      UrlCase{"ftp://example.org/", false}, UrlCase{"about:blank", false},
                      UrlCase{"http://", false}, UrlCase{"/local/page.html", false}, UrlCase{"", false},
                      UrlCase{"data:text/html,hi", false}));

} // namespace
} // namespace orvane
