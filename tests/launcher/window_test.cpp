/*
 * Drives the launcher's main window as a player would and checks what it shows and what it leaves
 * on disk. Plain tests build a bare window for layout, texts, accessibility and translation. The
 * MainWindowTest fixture adds a game folder, a home and a local update server: a test puts files
 * in place, builds the window, activates it, which starts the set-up and the launch pass, and then
 * clicks or closes. Settings have to be written before the activation, because it reads them.
 * Smaller suites cover the gauge and the rule for news addresses.
 */
#include "launcher/main_window.h"

#include "game/options_dialog.h"
#include "launcher/gauge.h"
#include "launcher/news_page.h"
#include "launcher/web_news_browser.h"
#include "skin/image_button.h"
#include "skin/message_box.h"
#include "skin/skin.h"
#include "tests/launcher/launcher_folders.h"
#include "tests/support/archives.h"
#include "tests/support/http_server.h"
#include "tests/support/pass_support.h"
#include "tests/support/test_data.h"
#include "tests/support/testutil.h"
#include "update/manifest/manifest.h"
#include "update/manifest/manifest_trust.h"
#include "update/pass/update_session.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWindow>

#include <gtest/gtest.h>

#include <string>

namespace orvane {
namespace {

using test::Exists;
using test::TempDir;
using test::WriteFile;

// Searches the whole widget tree, not only direct children. The result is null when no widget has
// the name or when the one that has it is not a Control.
template <typename Control = QWidget> Control* Find(const MainWindow& window, const char* name) {
    return window.findChild<Control*>(QString::fromLatin1(name));
}

struct LayoutCase {
    const char* name;
    QRect geometry;
    bool shown;
};

class MainWindowLayout : public ::testing::TestWithParam<LayoutCase> {};

// The window is never shown here, so isVisible() would be false for every control. isHidden()
// tells a control's own state apart from its parent's, so a control can count as shown inside a
// hidden frame.
TEST_P(MainWindowLayout, ControlSitsWhereTheLayoutPutsIt) {
    MainWindow window;
    QWidget* control = Find(window, GetParam().name);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->geometry(), GetParam().geometry);
    EXPECT_EQ(!control->isHidden(), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Controls, MainWindowLayout,
                         ::testing::Values(LayoutCase{"fileGauge", {128, 531, 318, 5}, true},
                                           LayoutCase{"totalGauge", {128, 546, 318, 5}, true},
                                           LayoutCase{"fileGaugeCaption", {34, 525, 75, 13}, true},
                                           LayoutCase{"totalGaugeCaption", {34, 541, 71, 13}, true},
                                           LayoutCase{"statusLabel", {128, 512, 318, 13}, true},
                                           LayoutCase{"selfUpdateLabel", {112, 506, 351, 21}, false},
                                           LayoutCase{"playButton", {686, 485, 96, 99}, false},
                                           LayoutCase{"fullCheckButton", {469, 506, 101, 27}, true},
                                           LayoutCase{"exitButton", {469, 536, 101, 27}, true},
                                           LayoutCase{"closeButton", {768, 15, 20, 20}, true},
                                           LayoutCase{"optionsButton", {713, 19, 52, 15}, true},
                                           LayoutCase{"newsFrame", {14, 46, 774, 434}, false},
                                           LayoutCase{"newsHolder", {-2, -2, 790, 450}, true}),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(MainWindowLayout, WindowTextsPicturesAndStackingOrder) {
    MainWindow window;
    EXPECT_EQ(window.size(), QSize(800, 599));
    EXPECT_EQ(Find<QLabel>(window, "statusLabel")->text(), QStringLiteral("... Loading ..."));
    EXPECT_EQ(Find<QLabel>(window, "fileGaugeCaption")->text(), QStringLiteral("File Download"));
    EXPECT_EQ(Find<QLabel>(window, "totalGaugeCaption")->text(), QStringLiteral("Total Progress"));
    const QLabel* selfUpdate = Find<QLabel>(window, "selfUpdateLabel");
    EXPECT_EQ(selfUpdate->text(), QStringLiteral("SELF-UPDATE IN PROGRESS! PLEASE WAIT!"));
    EXPECT_EQ(Find<QLabel>(window, "fileGaugeCaption")->font().pixelSize(), 11);
    EXPECT_EQ(selfUpdate->font().pixelSize(), 13);
    EXPECT_TRUE(selfUpdate->font().bold());
    const std::pair<const char*, QSize> buttons[] = {{"playButton", {96, 99}},
                                                     {"fullCheckButton", {101, 27}},
                                                     {"exitButton", {101, 27}},
                                                     {"closeButton", {20, 20}},
                                                     {"optionsButton", {52, 15}}};
    // Neighbouring looks have to differ: normal from hover, and hover from pressed. The pixels are
    // compared as images because QPixmap has no equality operator.
    for (const auto& [name, size] : buttons) {
        const ImageButton* button = Find<ImageButton>(window, name);
        ASSERT_NE(button, nullptr) << name;
        EXPECT_EQ(button->normalPicture().size(), size) << name;
        EXPECT_EQ(button->hoverPicture().size(), size) << name;
        EXPECT_EQ(button->pressedPicture().size(), size) << name;
        EXPECT_EQ(button->shownPicture().toImage(), button->normalPicture().toImage())
            << "starts with its normal look";
        EXPECT_NE(button->hoverPicture().toImage(), button->normalPicture().toImage()) << name;
        EXPECT_NE(button->pressedPicture().toImage(), button->hoverPicture().toImage()) << name;
    }
    // the self-update notice over the status line; the news frame over everything
    const QObjectList& children = window.children();
    // Siblings are painted in the order of the children list, so a higher index lies on top and
    // the last one can cover all the others.
    EXPECT_GT(children.indexOf(selfUpdate), children.indexOf(Find(window, "statusLabel")));
    EXPECT_EQ(children.indexOf(Find(window, "newsFrame")), children.size() - 1);
}

struct GaugeCase {
    const char* name;
    qint64 max;
    qint64 pos;
    qint64 shownPos;
    int filled; // of 318 pixels
};

class GaugeValues : public ::testing::TestWithParam<GaugeCase> {};

// The maximum goes in first because the position is held between 0 and the maximum in force. The
// filled width is 318 * position / maximum with the fraction dropped: 50 of 100 gives 159, and a
// quarter of the largest size gives 79. A maximum of 0 gives an empty bar, not a division by zero.
TEST_P(GaugeValues, PositionIsKeptWithinTheMaximum) {
    GaugeBar gauge(Qt::blue, Qt::black);
    gauge.resize(318, 5);
    gauge.SetMax(GetParam().max);
    gauge.SetPos(GetParam().pos);
    EXPECT_EQ(gauge.Pos(), GetParam().shownPos);
    EXPECT_EQ(gauge.FilledWidth(), GetParam().filled);
}

// In HugeSizes, the position times 318 is about 1.27e19, above the signed 64-bit limit of about
// 9.22e18, so FilledWidth() cannot simply multiply first in qint64.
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

// SetMax() applies the limit too, not only SetPos(): 900 becomes 10 without a further call, so the
// gauge never stands past its end.
TEST(GaugeValues, LoweringTheMaximumPullsThePositionDown) {
    GaugeBar gauge(Qt::blue, Qt::black);
    gauge.SetMax(1000);
    gauge.SetPos(900);
    gauge.SetMax(10);
    EXPECT_EQ(gauge.Pos(), 10);
}

// A main window in a temporary game folder and home, shown on the offscreen screen, with its update
// folder served on 127.0.0.1.
class MainWindowTest : public ::testing::Test, protected test::LauncherFolders {
protected:
    void SetUp() override { WriteSettings(server.url()); }

    void WriteSettings(const QString& updatesUrl) {
        // a scheme the news panel refuses: no browser is started in these tests
        WriteFile(game.file(QStringLiteral("updater.ini")),
                  QStringLiteral("[main]\nNewsUrl=file:///etc/hostname\nUpdatesUrl=%1\nLinkName=Orvane\n")
                      .arg(updatesUrl)
                      .toUtf8());
    }
    // Set-up happens on activation, which may arrive later than the call that asks for it, hence
    // the wait. A helper with a fatal assertion has to return void, and its failure ends only the
    // helper.
    void ShowAndActivate(MainWindow& window) {
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    // Waits for the session's pass to end.
    static bool WaitForPass(MainWindow& window) {
        // False at once when there is no session; otherwise it polls until the pass has ended, and
        // running out of time also gives false.
        return window.session() != nullptr && test::WaitUntil([&] { return !window.session()->running(); });
    }
    // The click goes through the native window, so Qt picks the widget under the point and a
    // disabled window ignores it. The window has to be shown first to have a handle, and the
    // button has to be its direct child, since geometry() is relative to the parent.
    static void Click(MainWindow& window, const char* button) {
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {},
                          Find(window, button)->geometry().center());
    }

    // Members are initialised in the order they are declared: the server takes this folder's path,
    // so the folder has to come first.
    TempDir served;
    test::TestHttpServer server{served.path()};
    // starting the game makes its folder the current one
    test::CurrentFolderGuard current_;
};

TEST_F(MainWindowTest, FirstActivationSetsUpOnceAndRefusesANonWebNewsAddress) {
    MainWindow window(paths);
    // A maker is installed, so the missing QWebEngineView below shows that the file: address was
    // refused and not just that no browser could be made.
    window.setNewsBrowserMaker(MakeWebNewsBrowser);
    EXPECT_FALSE(window.setup()) << "nothing is set up before the window is activated";
    ShowAndActivate(window);
    ASSERT_TRUE(window.setup());
    EXPECT_EQ(window.setup()->appDir, game.path());
    EXPECT_EQ(window.setup()->settings.newsUrl, QStringLiteral("file:///etc/hostname"));
    EXPECT_EQ(desktop(), QStringList{QStringLiteral("Orvane.desktop")});
    EXPECT_FALSE(window.mask().isEmpty()) << "the skin gives the window its shape";
    EXPECT_FALSE(window.mask().contains(QPoint(0, 0)));
    EXPECT_EQ(window.findChild<QWebEngineView*>(), nullptr);
    EXPECT_TRUE(Find(window, "newsFrame")->isHidden());
    ASSERT_TRUE(WaitForPass(window));

    // a later activation sets up nothing again and starts no pass
    const UpdateSession* session = window.session();
    // Taken after the pass has ended, so that a later rise in the count could only come from a
    // second pass.
    const qsizetype requests = server.requests().size();
    // With the link removed and LinkName changed, a second set-up would give itself away by
    // putting a new link on the desktop.
    QFile::remove(home.file(QStringLiteral("Desktop/Orvane.desktop")));
    WriteFile(game.file(QStringLiteral("updater.ini")), "[main]\nLinkName=Again\n");
    // The main window has to lose the activation first, or activating it again would bring no new
    // activation event.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    ShowAndActivate(window);
    EXPECT_EQ(window.session(), session);
    EXPECT_FALSE(window.session()->running());
    EXPECT_EQ(server.requests().size(), requests);
    EXPECT_TRUE(desktop().isEmpty());
}

// The window shows what the session reports: the status line, the buttons, the gauges at rest.
TEST_F(MainWindowTest, ShowsWhatThePassesReport) {
    // "old" and "new" have the same length, the 3 in the manifest row, so only the CRC tells the
    // outdated file from the new one.
    WriteFile(game.file(QStringLiteral("a.dat")), "old");
    test::WriteArchive(served.file(QStringLiteral("a.dat.7z")), {{QStringLiteral("a.dat"), "new"}});
    WriteFile(served.file(QStringLiteral("updates.lst")),
              test::ManifestText({QStringLiteral("a.dat|%1|3|n").arg(test::Crc("new"))}));
    MainWindow window(paths);
    ShowAndActivate(window);
    ASSERT_TRUE(WaitForPass(window));
    const auto* status = Find<QLabel>(window, "statusLabel");
    EXPECT_EQ(status->text(), QString());
    EXPECT_TRUE(Find(window, "playButton")->isVisible());
    EXPECT_TRUE(Find(window, "fullCheckButton")->isEnabled());

    Click(window, "fullCheckButton");
    ASSERT_TRUE(WaitForPass(window));
    // The text is waited for on its own, so the test does not rely on it being set by the time
    // running() turns false.
    ASSERT_TRUE(test::WaitUntil([&] { return !status->text().isEmpty(); }));
    EXPECT_EQ(status->text(), QStringLiteral("All the files have been updated"));
    EXPECT_EQ(test::ReadFile(game.file(QStringLiteral("a.dat"))), QByteArray("new"));
    EXPECT_TRUE(Find(window, "playButton")->isVisible());
    // a pass that left nothing behind shows both gauges full
    for (const char* name : {"fileGauge", "totalGauge"}) {
        const auto* gauge = Find<GaugeBar>(window, name);
        // Without this check, a gauge that was never set would pass the next line as 0 of 0.
        EXPECT_GT(gauge->Max(), 0) << name;
        EXPECT_EQ(gauge->Pos(), gauge->Max()) << name;
    }
    EXPECT_TRUE(Find(window, "selfUpdateLabel")->isHidden());
}

TEST_F(MainWindowTest, AManifestThatCannotBeReachedSaysSoAndOffersPlay) {
    WriteSettings(test::UnreachableUrl());
    MainWindow window(paths);
    ShowAndActivate(window);
    ASSERT_TRUE(WaitForPass(window));
    ASSERT_TRUE(test::WaitUntil([&] { return Find(window, "playButton")->isVisible(); }));
    EXPECT_EQ(Find<QLabel>(window, "statusLabel")->text(), QStringLiteral("ERROR: LST file not found"));
}

// A packaged launcher that an operator gave keys in updater.ini uses an update list only when one of
// them signed it, as a build with keys does.
TEST_F(MainWindowTest, KeysInTheSettingsFileRefuseAnUnsignedList) {
    WriteFile(game.file(QStringLiteral("a.dat")), "old");
    test::WriteArchive(served.file(QStringLiteral("a.dat.7z")), {{QStringLiteral("a.dat"), "new"}});
    WriteFile(served.file(QStringLiteral("updates.lst")),
              test::ManifestText({QStringLiteral("a.dat|%1|3|c").arg(test::Crc("new"))}));
    const QString key = QString::fromLatin1(QByteArray(32, '\x11').toBase64());
    WriteFile(game.file(QStringLiteral("updater.ini")),
              QStringLiteral("[main]\nNewsUrl=file:///etc/hostname\nUpdatesUrl=%1\nUpdateKeys=%2\n")
                  .arg(server.url(), key)
                  .toUtf8());
    MainWindow window(paths);
    ShowAndActivate(window);
    ASSERT_TRUE(WaitForPass(window));
    const auto* status = Find<QLabel>(window, "statusLabel");
    ASSERT_TRUE(test::WaitUntil([&] { return !status->text().isEmpty(); }));
    EXPECT_EQ(status->text(), QStringLiteral("ERROR: the update list was refused"));
    // The archive with "new" is on the server, so finding "old" here shows that the refusal comes
    // before the entries are acted on.
    EXPECT_EQ(test::ReadFile(game.file(QStringLiteral("a.dat"))), QByteArray("old"));
    EXPECT_TRUE(Find(window, "playButton")->isVisible());
}

struct CloseCase {
    const char* name;
    const char* button;
};

// WithParamInterface is added on its own because TestWithParam would bring in a second
// ::testing::Test base beside the one in MainWindowTest.
class MainWindowClose : public MainWindowTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(MainWindowClose, EndsTheProgramAndDeletesTheManifest) {
    MainWindow window(paths);
    ShowAndActivate(window);
    ASSERT_TRUE(WaitForPass(window));
    // Written after the pass has ended, so that its absence later is the work of the close and not
    // of the pass.
    WriteFile(game.file(QStringLiteral("updates.lst")), "a|1|2|0\n");
    QSignalSpy closed(&window, &MainWindow::closed);
    Click(window, GetParam().button);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(Exists(game.file(QStringLiteral("updates.lst"))));
    EXPECT_TRUE(Exists(game.file(QStringLiteral("updater.ini"))));
}

INSTANTIATE_TEST_SUITE_P(Buttons, MainWindowClose,
                         ::testing::Values(CloseCase{"Exit", "exitButton"},
                                           CloseCase{"Close", "closeButton"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainWindowTest, CloseDuringTheLaunchPassStopsIt) {
    WriteFile(served.file(QStringLiteral("updates.lst")), QByteArray(64 * 1024, ';'));
    WriteSettings(server.url(QStringLiteral("drip/25600/")));
    MainWindow window(paths);
    ShowAndActivate(window);
    // The .utmp file shows that the manifest download has begun and not yet reached its final
    // name, which puts the close in the middle of the pass.
    ASSERT_TRUE(test::WaitUntil([&] { return Exists(game.file(QStringLiteral("updates.lst.utmp"))); }));
    QSignalSpy closed(&window, &MainWindow::closed);
    window.close();
    EXPECT_EQ(closed.count(), 1);
    // There is no wait before this check: close() has to have stopped the pass by the time it
    // returns.
    EXPECT_FALSE(window.session()->running());
    EXPECT_EQ(QDir(game.path()).entryList(QDir::Files), QStringList{QStringLiteral("updater.ini")});
}

TEST_F(MainWindowTest, CloseBeforeTheSetUpDeletesNothing) {
    // the working folder holds a manifest that belongs to nobody: without a set-up nothing is touched
    const QString keep = QDir::current().absoluteFilePath(QStringLiteral("updates.lst"));
    // A manifest that was in the working folder before the test is neither overwritten nor removed
    // at the end.
    const bool existed = Exists(keep);
    if (!existed)
        WriteFile(keep, "other");
    {
        // The window is never shown, so no set-up has run for it. The scope destroys it before the
        // check, which covers the destructor as well as the close.
        MainWindow window(paths);
        QSignalSpy closed(&window, &MainWindow::closed);
        window.close();
        EXPECT_EQ(closed.count(), 1);
    }
    EXPECT_TRUE(Exists(keep));
    if (!existed)
        QFile::remove(keep);
}

TEST_F(MainWindowTest, OptionsDialogDisablesTheWindowUntilItHides) {
    MainWindow window(paths);
    OptionsDialog dialog;
    window.setOptionsDialog(&dialog);
    ShowAndActivate(window);
    Click(window, "optionsButton");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(window.isEnabled());
    // the disabled window takes no clicks: the exit button does nothing now
    QSignalSpy closed(&window, &MainWindow::closed);
    Click(window, "exitButton");
    EXPECT_EQ(closed.count(), 0);
    // Hiding the dialog is enough to enable the window again, with no answer or result needed from
    // it, so Esc works the same way.
    dialog.hide();
    EXPECT_TRUE(window.isEnabled());
}

TEST_F(MainWindowTest, TabRunsThroughTheButtonsAndTheKeysPressThem) {
    MainWindow window(paths);
    OptionsDialog dialog;
    window.setOptionsDialog(&dialog);
    ShowAndActivate(window);
    ASSERT_TRUE(WaitForPass(window));
    ASSERT_TRUE(test::WaitUntil([&] { return Find(window, "playButton")->isVisible(); }));
    Find(window, "playButton")->setFocus();
    const char* order[] = {"fullCheckButton", "exitButton",  "speedButton",
                           "optionsButton",   "closeButton", "playButton"};
    // Six presses lead from the play button back to it, which is one full round; another control
    // that takes the focus by Tab would break the chain here.
    for (const char* name : order) {
        QTest::keyClick(&window, Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), Find(window, name)) << name;
    }
    // Enter on the options button opens the dialog; Esc there closes it and gives the window back
    Find(window, "optionsButton")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(dialog.isVisible());
    EXPECT_FALSE(window.isEnabled());
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(window.isEnabled());
    // Space on the exit button closes the launcher
    QSignalSpy closed(&window, &MainWindow::closed);
    Find(window, "exitButton")->setFocus();
    QTest::keyClick(Find(window, "exitButton"), Qt::Key_Space);
    EXPECT_EQ(closed.count(), 1);
}

// The buttons show pictures instead of text, so a screen reader depends on the names and
// descriptions checked here. They have to be there before the window is shown.
TEST(MainWindowAccessibility, EveryButtonAndLineHasANameOrDescription) {
    MainWindow window;
    const std::pair<const char*, const char*> names[] = {{"playButton", "Play"},
                                                         {"fullCheckButton", "Full check"},
                                                         {"exitButton", "Exit"},
                                                         {"optionsButton", "Game options"},
                                                         {"closeButton", "Close"}};
    for (const auto& [control, name] : names) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(Find(window, control));
        ASSERT_NE(face, nullptr) << control;
        EXPECT_EQ(face->role(), QAccessible::Button) << control;
        EXPECT_EQ(face->text(QAccessible::Name), QString::fromUtf8(name)) << control;
        EXPECT_FALSE(face->text(QAccessible::Description).isEmpty()) << control;
    }
    for (const char* gauge : {"fileGauge", "totalGauge"})
        EXPECT_FALSE(Find(window, gauge)->accessibleName().isEmpty()) << gauge;

    EXPECT_FALSE(Find(window, "statusLabel")->accessibleDescription().isEmpty());
    EXPECT_FALSE(Find(window, "detailLabel")->accessibleDescription().isEmpty());
}

// The launcher's texts in Russian, from the translation compiled into the program, as a Russian
// system locale loads it.
TEST(MainWindowTranslation, RussianTextsWhereTheTranslationIsLoaded) {
    // load() tries names built from the language and country, such as orvane_ru_RU and then
    // orvane_ru, with the .qm suffix, in the resources compiled into the program.
    QTranslator russian;
    ASSERT_TRUE(russian.load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("orvane"),
                             QStringLiteral("_"), QStringLiteral(":/i18n")));
    ASSERT_TRUE(QCoreApplication::installTranslator(&russian));
    {
        // The window takes its texts when it is built, so it has to be constructed after the
        // translator is installed; the one built after the removal is in English again.
        MainWindow window;
        EXPECT_EQ(Find<QLabel>(window, "fileGaugeCaption")->text(), QStringLiteral("Загрузка файла"));
        EXPECT_EQ(Find<QLabel>(window, "statusLabel")->text(), QStringLiteral("... Загрузка ..."));
        EXPECT_EQ(Find(window, "playButton")->accessibleName(), QStringLiteral("Играть"));
        // a caption longer than the English one is widened, not cut
        const QLabel* caption = Find<QLabel>(window, "totalGaugeCaption");
        EXPECT_GE(caption->width(), caption->sizeHint().width());
        // The room for growth is limited: from the English left edge of 34, the caption can widen
        // from 71 to at most 95 pixels before its right edge passes the gauge's left edge at 128.
        EXPECT_LE(caption->geometry().right(), Find(window, "totalGauge")->geometry().left());
        OptionsDialog dialog;
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Настройки игры"));
        EXPECT_EQ(dialog.findChild<QComboBox*>(QStringLiteral("refreshRateList"))->itemText(0),
                  QStringLiteral("60 Гц"));
        // Russian has a separate plural form for 3, so the count passed to translate() picks the
        // word's ending as well as filling in %n.
        EXPECT_EQ(
            QCoreApplication::translate("UpdateSession", "%n files could not be updated: %1", nullptr, 3)
                .arg(QStringLiteral("x")),
            QStringLiteral("Не удалось обновить 3 файла: x"));
        // the engine's refusals, as the detail line shows them
        EXPECT_EQ(SignatureProblem(Manifest::parse("[files]\r\nfcount=0\r\n"), {}),
                  QStringLiteral("у него нет подписи"));
    }
    QCoreApplication::removeTranslator(&russian);
    EXPECT_EQ(MainWindow().findChild<QLabel*>(QStringLiteral("fileGaugeCaption"))->text(),
              QStringLiteral("File Download"));
    EXPECT_EQ(QCoreApplication::translate("UpdateSession", "%n files could not be updated: %1", nullptr, 3)
                  .arg(QStringLiteral("x")),
              QStringLiteral("3 files could not be updated: x"));
}

// The pictures with words are drawn again in Russian: a Russian locale picks them, of the same sizes;
// a picture without words (the close button) is the same in both, and a language without pictures of
// its own gets the English ones.
TEST(MainWindowTranslation, ARussianLocalePicksThePicturesWithRussianWords) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    const std::pair<const char*, bool> pictures[] = {
        {":/assets/play_normal.png", true},  {":/assets/fullcheck_hover@2x.png", true},
        {":/assets/exit_down.png", true},    {":/assets/options_normal@2x.png", true},
        {":/assets/skin.png", true},         {":/game/dialog_skin@2x.png", true},
        {":/assets/close_normal.png", false}};
    // For English and German the path itself comes back. The Russian result is judged by its
    // pixels and not by its path, so a picture without words may resolve to either file.
    for (const auto& [name, words] : pictures) {
        const QString path = QString::fromLatin1(name);
        EXPECT_EQ(PictureInLanguage(path, english), path);
        EXPECT_EQ(PictureInLanguage(path, QLocale(QLocale::German, QLocale::Germany)), path);
        const QImage inEnglish(PictureInLanguage(path, english));
        const QImage inRussian(PictureInLanguage(path, russian));
        // Two pictures that failed to load would be equal in size and content, which the checks
        // below could take for a match.
        ASSERT_FALSE(inEnglish.isNull() || inRussian.isNull()) << name;
        EXPECT_EQ(inRussian.size(), inEnglish.size()) << name;
        EXPECT_EQ(inRussian != inEnglish, words) << name;
    }
}

// Clicks PLAY once the launch pass has shown it; returns the text of an error box that came up.
QString ClickPlay(MainWindow& window) {
    // Allows ten seconds for the launch pass. EXPECT is used because a function that returns a
    // value cannot hold a fatal assertion.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Find(window, "playButton")->isVisible(); }, 10000));
    QString shown;
    // the error box is modal: it is answered from inside its own event loop
    QTimer poll;
    // The click below does not return while the box is open, so the timer has to be running before
    // it. Every 20 ms it looks for the box, copies the text while the box still exists and closes
    // it, which lets the click return.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<SkinnedMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->text();
            box->close();
        }
    });
    poll.start(20);
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {},
                      Find(window, "playButton")->geometry().center());
    return shown;
}

TEST_F(MainWindowTest, PlayWritesTheDefaultOptionFileStartsTheGameAndClosesTheLauncher) {
    // the client and wine, as stand-ins that record how the game was started
    test::WriteProgram(game.file(QStringLiteral("system/l2.exe")), "#!/bin/sh\npwd > started.txt\n");
    TempDir bin;
    // Runs its first argument, so the launcher has to pass the client's path there.
    test::WriteProgram(bin.file(QStringLiteral("wine")), "#!/bin/sh\nexec \"$1\"\n");
    const test::PathGuard path(bin.path());
    MainWindow window(paths);
    ShowAndActivate(window);
    QSignalSpy closed(&window, &MainWindow::closed);
    EXPECT_EQ(ClickPlay(window), QString());
    EXPECT_EQ(closed.count(), 1);
    // The game is a separate process that may still be starting when the click returns, so its
    // record is waited for.
    EXPECT_FALSE(test::WaitForRecord(game.file(QStringLiteral("system/started.txt"))).isEmpty());
    // The test puts no Option.ini in place, so this is the default one: the primary screen's size
    // with CRLF line ends, for example GamePlayViewportX=1920 on a screen 1920 pixels wide.
    const QSize screen = QGuiApplication::primaryScreen()->size();
    EXPECT_EQ(orvane::test::ReadFile(game.file(QStringLiteral("system/Option.ini"))),
              QStringLiteral("[Video]\r\nGamePlayViewportX=%1\r\nGamePlayViewportY=%2\r\n")
                  .arg(screen.width())
                  .arg(screen.height())
                  .toUtf8());
}

TEST_F(MainWindowTest, PlayWithoutWineSaysWhyAndStaysOpen) {
    test::WriteProgram(game.file(QStringLiteral("system/l2.exe")), "#!/bin/sh\n");
    // An empty folder as PATH hides a wine installed on the machine. The client and its folder
    // exist, so wine is the one thing missing.
    TempDir emptyBin;
    const test::PathGuard path(emptyBin.path());
    MainWindow window(paths);
    ShowAndActivate(window);
    QSignalSpy closed(&window, &MainWindow::closed);
    const QString shown = ClickPlay(window);
    EXPECT_TRUE(shown.contains(QStringLiteral("wine"))) << shown.toStdString();
    EXPECT_EQ(closed.count(), 0);
    EXPECT_TRUE(window.isVisible());
}

// No client is written here, so the system folder does not exist and writing the option file
// fails. The launcher reports that instead of creating the folder, as the last check shows.
TEST_F(MainWindowTest, PlayWithoutASystemFolderShowsTheWriteErrorAndStaysOpen) {
    MainWindow window(paths);
    ShowAndActivate(window);
    QSignalSpy closed(&window, &MainWindow::closed);
    const QString shown = ClickPlay(window);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Unable to write to "))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Option.ini"))) << shown.toStdString();
    EXPECT_EQ(closed.count(), 0);
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(Exists(game.file(QStringLiteral("system"))));
}

struct UrlCase {
    const char* url;
    bool shown;
    bool inAFrame; // allowed inside a frame of the page
};

class NewsAddress : public ::testing::TestWithParam<UrlCase> {};

// Addresses are parsed strictly, so a malformed one becomes an invalid QUrl instead of being
// repaired before the rules see it.
TEST_P(NewsAddress, OnlyWebPagesAreShown) {
    const QUrl url(QString::fromUtf8(GetParam().url), QUrl::StrictMode);
    EXPECT_EQ(IsNewsUrl(url), GetParam().shown) << GetParam().url;
    EXPECT_EQ(IsNewsFrameUrl(url), GetParam().inAFrame) << GetParam().url;
}

TEST(NewsPage, RefusesUnknownSchemesInEveryFrame) {
    const NewsPage page;
    EXPECT_EQ(page.settings()->unknownUrlSchemePolicy(), QWebEngineSettings::DisallowUnknownUrlSchemes);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, NewsAddress,
    ::testing::Values(UrlCase{"https://news.example.org/", true, true},
                      UrlCase{"http://127.0.0.1:8080/news.html", true, true},
                      UrlCase{"HTTP://EXAMPLE.ORG/", true, true}, UrlCase{"file:///etc/passwd", false, false},
                      UrlCase{"javascript:alert(1)", false, false},
                      UrlCase{"ftp://example.org/", false, false}, UrlCase{"steam://run/1", false, false},
                      UrlCase{"about:blank", false, true}, UrlCase{"http://", false, false},
                      UrlCase{"/local/page.html", false, false}, UrlCase{"", false, false},
                      UrlCase{"data:text/html,hi", false, true}));

} // namespace
} // namespace orvane
