// What a player sees, through the real window on an X server (run under xvfb-run with the xcb platform):
// progress while a download comes in slowly, each cause of a failure, a fresh folder, the hosts step
// refused, PLAY that cannot start. Texts are read from the controls by their object names; each case
// leaves a picture of the whole screen in $ORVANE_SCREENSHOTS to look at.
#include "launcher/main_window.h"

#include "launcher/gauge.h"
#include "launcher/settings.h"
#include "skin/message_box.h"
#include "tests/support/http_server.h"
#include "tests/support/pass_support.h"
#include "tests/support/qt_print.h"
#include "tests/support/test_data.h"
#include "tests/support/testutil.h"
#include "update/pass/update_session.h"
#include "util/run_log.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>
#include <QWindow>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

#include <sys/mount.h>

namespace orvane {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

const QColor ErrorColour(0xFF, 0x6B, 0x6B);

// Sets an environment variable for as long as the object lives.
class ScopedVariable final {
public:
    ScopedVariable(const char* name, const QByteArray& value) : name_(name) {
        if (qEnvironmentVariableIsSet(name))
            saved_ = qgetenv(name);
        qputenv(name, value);
    }
    ~ScopedVariable() {
        if (saved_)
            qputenv(name_, *saved_);
        else
            qunsetenv(name_);
    }
    Q_DISABLE_COPY_MOVE(ScopedVariable)

private:
    const char* name_;
    std::optional<QByteArray> saved_;
};

// A small tmpfs mounted over a folder for as long as the object lives (mounting needs the right to
// mount: root, as the suite runs on its machines).
class ScopedTmpfs final {
public:
    ScopedTmpfs(const QString& folder, qint64 bytes) : folder_(QFile::encodeName(folder)) {
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
        if (::mount("tmpfs", folder_.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) == 0)
            mounted_ = true;
        else
            error_ = QString::fromLocal8Bit(std::strerror(errno));
    }
    ~ScopedTmpfs() {
        if (mounted_)
            ::umount2(folder_.constData(), MNT_DETACH);
    }
    Q_DISABLE_COPY_MOVE(ScopedTmpfs)
    bool mounted() const { return mounted_; }
    const QString& error() const { return error_; }

private:
    QByteArray folder_;
    bool mounted_ = false;
    QString error_;
};

// A game folder with the launcher's settings, an update folder on 127.0.0.1, a home with a state folder
// and this run's log, and the window over them as the program's main shows it.
class PlayerView : public ::testing::Test, protected test::PassFixture {
protected:
    PlayerView() {
        QDir().mkpath(home.file(QStringLiteral(".local/state/orvane")));
        paths.exePath = game.file(QStringLiteral("orvane"));
        paths.home = home.path().chopped(1);
        paths.configHome = home.file(QStringLiteral(".config"));
        paths.dataHome = home.file(QStringLiteral(".local/share"));
        paths.stateDir = home.file(QStringLiteral(".local/state/orvane"));
        paths.hostsFile = home.file(QStringLiteral("hosts"));
        log_ = std::make_unique<RunLog>(paths.stateDir, QStringLiteral("game"));
        paths.log = log_.get();
        UseServer(server.url());
    }

    void UseServer(const QString& updatesUrl) {
        // no news page: the browser engine is not what these cases look at
        WriteFile(game.file(QStringLiteral("updater.ini")),
                  QStringLiteral("[main]\nNewsUrl=\nUpdatesUrl=%1\n").arg(updatesUrl).toUtf8());
    }

    // The window, centred on the screen, shown and activated: its launch pass starts.
    MainWindow& Open() {
        window_ = std::make_unique<MainWindow>(paths);
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        window_->move(area.center() - QPoint(window_->width() / 2, window_->height() / 2));
        window_->show();
        window_->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        return *window_;
    }
    bool WaitForPass() {
        return test::WaitUntil([&] { return window_->session() && !window_->session()->running(); }, 30000);
    }
    template <typename Control = QWidget> Control* Find(const char* name) const {
        return window_->findChild<Control*>(QString::fromLatin1(name));
    }
    QString Text(const char* label) const { return Find<QLabel>(label)->text(); }
    bool ShownAsError(const char* label) const {
        return Find<QLabel>(label)->palette().color(QPalette::WindowText) == ErrorColour;
    }
    // Clicks a button once the window takes clicks on it (a pass that ended enables FULL CHECK through
    // a report of its own).
    void Click(const char* button) {
        ASSERT_TRUE(test::WaitUntil([&] { return Find(button)->isVisible() && Find(button)->isEnabled(); }));
        QTest::mouseClick(window_->windowHandle(), Qt::LeftButton, {}, Find(button)->geometry().center());
    }
    // What the X server shows, for a person to look at.
    static void Screenshot(const QString& name) {
        const QString folder = qEnvironmentVariable("ORVANE_SCREENSHOTS");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        QApplication::processEvents();
        const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
        EXPECT_TRUE(screen.save(folder + u'/' + name + QStringLiteral(".png"))) << name.toStdString();
    }
    MainWindow& window() const { return *window_; }
    // The log line the detail line ends with, relative to the home.
    static QString LogMention() { return QStringLiteral(" \u00b7 log: ~/.local/state/orvane/game.log"); }

    TempDir home;
    LauncherPaths paths;

private:
    std::unique_ptr<RunLog> log_;
    std::unique_ptr<MainWindow> window_;
};

TEST_F(PlayerView, ASlowDownloadShowsBytesSpeedAndTimeLeft) {
    WriteManifest({Publish(QStringLiteral("Big Pack.dat"), test::Noise(1500000))});
    UseServer(server.url(QStringLiteral("drip/150000/")));
    Open();
    const QRegularExpression progress(QStringLiteral(
        "^[0-9.,]+ (B|KB|MB) of 1\\.5 MB \u00b7 [0-9.,]+ (KB|MB)/s \u00b7 [0-9]+:[0-9]{2} left$"));
    QStringList seen;
    ASSERT_TRUE(test::WaitUntil(
        [&] {
            if (seen.isEmpty() || seen.last() != Text("detailLabel"))
                seen << Text("detailLabel");
            return progress.match(Text("detailLabel")).hasMatch();
        },
        20000))
        << seen.join(u'\n').toStdString();
    Screenshot(QStringLiteral("download-in-progress"));
    EXPECT_EQ(Text("statusLabel"), QStringLiteral("Big Pack.dat ..."));
    // the file gauge counts the archive's bytes as they come
    EXPECT_GE(Find<GaugeBar>("fileGauge")->Max(), 1500000);
    EXPECT_GT(Find<GaugeBar>("fileGauge")->Pos(), 0);
    EXPECT_FALSE(ShownAsError("detailLabel"));
    ASSERT_TRUE(WaitForPass());
    EXPECT_EQ(ReadFile(Local(QStringLiteral("Big Pack.dat"))), test::Noise(1500000));
    EXPECT_EQ(Text("detailLabel"), QStringLiteral("Up to date"));
    Screenshot(QStringLiteral("up-to-date"));
}

// The total gauge follows the bytes of the whole pass: while the first of two files comes in slowly
// (nothing installed yet) its fill, read from the screen, grows; after the pass both gauges are full.
TEST_F(PlayerView, TheTotalGaugeMovesWithTheBytesOfTheFirstFile) {
    WriteManifest({Publish(QStringLiteral("Big Pack.dat"), test::Noise(1500000, 5)),
                   Publish(QStringLiteral("small.dat"), test::Noise(300000, 6))});
    UseServer(server.url(QStringLiteral("drip/150000/")));
    Open();
    const GaugeBar* total = Find<GaugeBar>("totalGauge");
    const GaugeBar* file = Find<GaugeBar>("fileGauge");
    // the filled pixels of the total gauge's middle row, as the X server shows them
    const auto filledOnScreen = [&] {
        QApplication::processEvents();
        const QPoint origin = total->mapToGlobal(QPoint(0, total->height() / 2));
        const QImage row = QGuiApplication::primaryScreen()
                               ->grabWindow(0, origin.x(), origin.y(), total->width(), 1)
                               .toImage();
        const QColor fill(0x8E, 0x41, 0x49);
        int filled = 0;
        for (int x = 0; x < row.width(); ++x)
            filled += row.pixelColor(x, 0) == fill ? 1 : 0;
        return filled;
    };
    const auto firstFileAt = [&](double share) {
        return test::WaitUntil(
            [&] { return file->Max() >= 1500000 && file->Pos() >= qint64(share * double(file->Max())); },
            20000);
    };
    ASSERT_TRUE(firstFileAt(0.25));
    QTest::qWait(50);
    const int early = filledOnScreen();
    Screenshot(QStringLiteral("total-gauge-early"));
    ASSERT_TRUE(firstFileAt(0.7));
    QTest::qWait(50);
    const int later = filledOnScreen();
    Screenshot(QStringLiteral("total-gauge-later"));
    EXPECT_FALSE(QFileInfo::exists(Local(QStringLiteral("Big Pack.dat"))))
        << "still downloading the first file";
    EXPECT_GT(early, 0);
    EXPECT_GT(later, early);
    // receiving and writing both count: at 70 % of the first file's bytes the pass is under half done
    EXPECT_LT(later, total->width() / 2);
    ASSERT_TRUE(WaitForPass());
    EXPECT_TRUE(test::WaitUntil([&] { return filledOnScreen() == total->width(); }));
    EXPECT_EQ(file->FilledWidth(), file->width());
    Screenshot(QStringLiteral("total-gauge-end"));
    EXPECT_EQ(Text("detailLabel"), QStringLiteral("Up to date"));
}

// A game folder on a small disk: a release that cannot fit changes nothing and says how much it needs
// before the first byte; one that fits while files are staged one at a time (though not all at once)
// is installed.
TEST_F(PlayerView, AReleaseThatDoesNotFitOnTheDiskChangesNothingAndSaysWhy) {
    const ScopedTmpfs disk(game.path(), 1536 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.error().toStdString();
    UseServer(server.url());
    WriteFile(Local(QStringLiteral("maps/kept.dat")), "the player's old file\n");
    WriteManifest({Publish(QStringLiteral("maps/kept.dat"), test::Noise(700000, 7)),
                   Publish(QStringLiteral("maps/b.dat"), test::Noise(700000, 8)),
                   Publish(QStringLiteral("maps/c.dat"), test::Noise(700000, 9))});
    Open();
    ASSERT_TRUE(WaitForPass());
    const QRegularExpression needs(QStringLiteral("^Needs [0-9.]+ MB free on %1, [0-9.]+ (KB|MB) available")
                                       .arg(QRegularExpression::escape(game.path().chopped(1))));
    EXPECT_TRUE(needs.match(Text("detailLabel")).hasMatch()) << Text("detailLabel").toStdString();
    EXPECT_TRUE(ShownAsError("detailLabel"));
    Screenshot(QStringLiteral("disk-full"));
    EXPECT_EQ(ReadFile(Local(QStringLiteral("maps/kept.dat"))), "the player's old file\n");
    EXPECT_EQ(
        QDir(Local(QStringLiteral("maps"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList{QStringLiteral("kept.dat")});
    const QByteArray log = ReadFile(paths.log->path());
    EXPECT_TRUE(log.contains("not enough room")) << log.toStdString();
    EXPECT_TRUE(log.contains("maps/c.dat: downloads")) << "the log names the entries";
}

TEST_F(PlayerView, AReleaseThatFitsOnlyOneStagedFileAtATimeIsInstalled) {
    const ScopedTmpfs disk(game.path(), 1536 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.error().toStdString();
    UseServer(server.url());
    // three files of 300 KB: archives and all three staged at once would need 1.8 MB
    std::vector<QByteArray> contents;
    QStringList entries;
    for (int i = 0; i < 3; ++i) {
        contents.push_back(test::Noise(300000, 10 + i));
        entries << Publish(QStringLiteral("maps/part%1.dat").arg(i), contents.back());
    }
    WriteManifest(entries);
    Open();
    ASSERT_TRUE(WaitForPass());
    EXPECT_EQ(Text("detailLabel"), QStringLiteral("Up to date"));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ReadFile(Local(QStringLiteral("maps/part%1.dat").arg(i))), contents[size_t(i)]) << i;
}

// The pause control in each language: shown while the pass downloads, reached with the keyboard, it
// pauses the download (the server's answer ends) and continues it; gone once the pass has ended.
struct PauseCase {
    const char* name;
    const char* language; // a translation to load, or null for English
    const char* pause;
    const char* resume;
};

class PauseView : public PlayerView, public ::testing::WithParamInterface<PauseCase> {};

TEST_P(PauseView, PausesAndResumesTheDownload) {
    QTranslator translation;
    if (GetParam().language) {
        ASSERT_TRUE(translation.load(QLocale(QString::fromLatin1(GetParam().language)),
                                     QStringLiteral("orvane"), QStringLiteral("_"),
                                     QStringLiteral(":/i18n")));
        QCoreApplication::installTranslator(&translation);
    }
    const QByteArray content = test::Noise(1200000, 3);
    WriteManifest({Publish(QStringLiteral("Big Pack.dat"), content)});
    UseServer(server.url(QStringLiteral("slow/150000/")));
    Open();
    auto* pause = Find<QToolButton>("pauseButton");
    ASSERT_TRUE(pause);
    // the archive's download (the list's comes first)
    ASSERT_TRUE(test::WaitUntil([&] {
        return pause->isVisible() && Find<GaugeBar>("fileGauge")->Max() >= content.size() &&
               Find<GaugeBar>("fileGauge")->Pos() > 0;
    })) << "shown while the pass downloads";
    EXPECT_EQ(pause->text(), QString::fromUtf8(GetParam().pause));
    EXPECT_EQ(pause->accessibleName(), QString::fromUtf8(GetParam().pause));
    EXPECT_EQ(pause->focusPolicy(), Qt::StrongFocus);
    pause->setFocus(Qt::TabFocusReason);
    QTest::keyClick(pause, Qt::Key_Space);
    ASSERT_TRUE(test::WaitUntil([&] { return server.answersSent().size() == server.requests().size(); }))
        << "the download goes on while paused";
    EXPECT_TRUE(window().session()->paused());
    EXPECT_EQ(pause->text(), QString::fromUtf8(GetParam().resume));
    EXPECT_TRUE(QRect(QPoint(), window().size()).contains(pause->geometry()));
    Screenshot(QStringLiteral("paused-%1").arg(QString::fromLatin1(GetParam().name)));
    QTest::keyClick(pause, Qt::Key_Return);
    EXPECT_FALSE(window().session()->paused());
    EXPECT_EQ(pause->text(), QString::fromUtf8(GetParam().pause));
    ASSERT_TRUE(WaitForPass());
    EXPECT_EQ(ReadFile(Local(QStringLiteral("Big Pack.dat"))), content);
    EXPECT_FALSE(pause->isVisible()) << "nothing to pause once the pass has ended";
    QCoreApplication::removeTranslator(&translation);
}

INSTANTIATE_TEST_SUITE_P(Languages, PauseView,
                         ::testing::Values(PauseCase{"English", nullptr, "Pause", "Resume"},
                                           PauseCase{"Russian", "ru_RU", "Пауза", "Продолжить"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The download limit in each language: reached with Tab from EXIT and chosen with the keyboard, each
// choice is one key of updater.ini (none removes it); the running pass keeps the limit it began with, the
// full check asked for after the choice runs with it, as its first log line records.
struct SpeedCase {
    const char* name;
    const char* language; // a translation to load, or null for English
    const char* none;
    const char* oneMB;
    const char* fiveMB;
};

class SpeedView : public PlayerView, public ::testing::WithParamInterface<SpeedCase> {
protected:
    QString Log() const { return QString::fromUtf8(ReadFile(paths.stateDir + QStringLiteral("/game.log"))); }
    QString Settings() const { return QString::fromUtf8(ReadFile(game.file(QStringLiteral("updater.ini")))); }
    void FullCheck() {
        Click("fullCheckButton");
        ASSERT_TRUE(test::WaitUntil([&] { return window().session()->running(); }));
        ASSERT_TRUE(WaitForPass());
    }
};

TEST_P(SpeedView, TheChosenLimitIsWrittenAndUsedByTheNextPass) {
    const SpeedCase& param = GetParam();
    QTranslator translation;
    if (param.language) {
        ASSERT_TRUE(translation.load(QLocale(QString::fromLatin1(param.language)), QStringLiteral("orvane"),
                                     QStringLiteral("_"), QStringLiteral(":/i18n")));
        QCoreApplication::installTranslator(&translation);
    }
    WriteManifest(
        {Publish(QStringLiteral("start.dat"), "start"), Publish(QStringLiteral("maps.dat"), "maps", u'n')});
    const QString before = Settings();
    Open();
    ASSERT_TRUE(WaitForPass());
    auto* speed = Find<QToolButton>("speedButton");
    ASSERT_TRUE(speed);
    ASSERT_TRUE(test::WaitUntil([&] { return speed->isVisible(); }));
    EXPECT_EQ(speed->text(), QString::fromUtf8(param.none));
    EXPECT_EQ(speed->accessibleName(), QString::fromUtf8(param.none));
    EXPECT_FALSE(speed->accessibleDescription().isEmpty());
    EXPECT_TRUE(QRect(QPoint(), window().size()).contains(speed->geometry()));
    EXPECT_FALSE(speed->geometry().intersects(Find("exitButton")->geometry()));

    Find("exitButton")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(Find("exitButton"), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), speed) << "Tab from EXIT reaches the limit";
    QTest::keyClick(speed, Qt::Key_Space);
    EXPECT_EQ(speed->text(), QString::fromUtf8(param.oneMB));
    EXPECT_EQ(Settings(), before + QStringLiteral("MaxSpeed=1024\n")) << "a new key, at the end of [main]";
    Screenshot(QStringLiteral("speed-limit-%1").arg(QString::fromLatin1(param.name)));
    EXPECT_TRUE(
        Log().contains(QStringLiteral("launch pass: begins, up to 8 transfers at once, no speed limit")));

    FullCheck();
    EXPECT_TRUE(Log().contains(
        QStringLiteral("full check: begins, up to 8 transfers at once, at most 1048576 bytes/s")))
        << Log().toStdString();
    EXPECT_EQ(ReadFile(Local(QStringLiteral("maps.dat"))), "maps");

    QTest::keyClick(speed, Qt::Key_Return);
    EXPECT_EQ(speed->text(), QString::fromUtf8(param.fiveMB));
    EXPECT_EQ(Settings(), before + QStringLiteral("MaxSpeed=5120\n")) << "the same key, changed in place";
    QTest::keyClick(speed, Qt::Key_Space);
    EXPECT_EQ(speed->text(), QString::fromUtf8(param.none));
    EXPECT_EQ(Settings(), before) << "no limit: the key is gone";
    FullCheck();
    EXPECT_EQ(Log().count(QStringLiteral("full check: begins, up to 8 transfers at once, no speed limit")),
              1);
    QCoreApplication::removeTranslator(&translation);
}

INSTANTIATE_TEST_SUITE_P(
    Languages, SpeedView,
    ::testing::Values(SpeedCase{"English", nullptr, "Limit: none", "Limit: 1 MB/s", "Limit: 5 MB/s"},
                      SpeedCase{"Russian", "ru_RU", "Предел: нет", "Предел: 1 МБ/с", "Предел: 5 МБ/с"}),
    [](const auto& info) { return std::string(info.param.name); });

// The manifest cannot be had: the status line says so as it always did, the detail line says why in
// the error colour and where the log is, and PLAY stays offered.
struct ManifestFailure {
    const char* name;
    std::function<QString(const test::TestHttpServer&)> updatesUrl;
    const char* proxy; // http_proxy for the run, or null
    const char* cause;
};

class ManifestFailureView : public PlayerView, public ::testing::WithParamInterface<ManifestFailure> {};

TEST_P(ManifestFailureView, SaysWhyInTheDetailLine) {
    const ManifestFailure& failure = GetParam();
    UseServer(failure.updatesUrl(server));
    std::optional<ScopedVariable> proxy;
    if (failure.proxy)
        proxy.emplace("http_proxy", QByteArray(failure.proxy));
    Open();
    ASSERT_TRUE(WaitForPass());
    ASSERT_TRUE(test::WaitUntil([&] { return Find("playButton")->isVisible(); }));
    Screenshot(QStringLiteral("manifest-") + QString::fromLatin1(failure.name));
    EXPECT_EQ(Text("statusLabel"), QStringLiteral("ERROR: LST file not found"));
    EXPECT_TRUE(Text("detailLabel").contains(QString::fromLatin1(failure.cause)))
        << Text("detailLabel").toStdString();
    EXPECT_TRUE(Text("detailLabel").endsWith(LogMention())) << Text("detailLabel").toStdString();
    EXPECT_TRUE(ShownAsError("statusLabel"));
    EXPECT_TRUE(ShownAsError("detailLabel"));
}

// Records the addresses the window asks the desktop to open, so no viewer starts.
class OpenedUrls final : public QObject {
    Q_OBJECT
public:
    OpenedUrls() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~OpenedUrls() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    Q_DISABLE_COPY_MOVE(OpenedUrls)
    QList<QUrl> urls;
public Q_SLOTS:
    void open(const QUrl& url) { urls << url; }
};

TEST_F(PlayerView, AFailedPassOffersItsLogBesideTheDetailLine) {
    UseServer(test::UnreachableUrl());
    Open();
    ASSERT_TRUE(WaitForPass());
    auto* logButton = Find<QAbstractButton>("logButton");
    ASSERT_NE(logButton, nullptr);
    ASSERT_TRUE(test::WaitUntil([&] { return logButton->isVisible(); }));
    EXPECT_EQ(logButton->text(), QStringLiteral("Log"));
    EXPECT_EQ(logButton->accessibleName(), QStringLiteral("Log"));
    EXPECT_NE(logButton->focusPolicy() & Qt::TabFocus, 0);
    // beside the detail line's text, not over it
    const QLabel* detail = Find<QLabel>("detailLabel");
    const int textEnd =
        detail->x() + (detail->width() + detail->fontMetrics().horizontalAdvance(detail->text())) / 2;
    EXPECT_GE(logButton->x(), textEnd);
    Screenshot(QStringLiteral("log-button"));

    OpenedUrls opened;
    logButton->setFocus(Qt::TabFocusReason);
    QTest::keyClick(logButton, Qt::Key_Space);
    ASSERT_TRUE(test::WaitUntil([&] { return !opened.urls.isEmpty(); }));
    EXPECT_EQ(opened.urls,
              QList<QUrl>{QUrl::fromLocalFile(home.path() + QStringLiteral(".local/state/orvane/game.log"))});
    EXPECT_EQ(opened.urls.first(), QUrl::fromLocalFile(paths.log->path()));
}

INSTANTIATE_TEST_SUITE_P(
    Causes, ManifestFailureView,
    ::testing::Values(
        ManifestFailure{"refused", [](const auto&) { return test::UnreachableUrl(); }, nullptr,
                        "connection refused by 127.0.0.1"},
        ManifestFailure{"not-on-the-server",
                        [](const auto& server) { return server.url(QStringLiteral("status/404/")); }, nullptr,
                        "HTTP 404: not on the server"},
        // the server is not on the loopback exceptions; the proxy named in the environment is dead
        ManifestFailure{"dead-proxy", [](const auto&) { return QStringLiteral("http://127.0.0.2:9/"); },
                        "http://127.0.0.1:9", "the proxy http://127.0.0.1:9 refused the connection"}),
    [](const auto& info) { return QString::fromLatin1(info.param.name).replace(u'-', u'_').toStdString(); });

// One file that cannot be brought up to date: the others arrive, the old one stays, and both lines say
// which and why.
struct EntryFailure {
    const char* name;
    std::function<QString(test::PassFixture&)> publish; // the failing entry, for "bad.dat"
    const char* cause;
};

class EntryFailureView : public PlayerView, public ::testing::WithParamInterface<EntryFailure> {};

TEST_P(EntryFailureView, NamesTheFileAndTheCause) {
    WriteFile(Local(QStringLiteral("bad.dat")), "old");
    WriteManifest({Publish(QStringLiteral("good.dat"), "good", u'n'), GetParam().publish(*this)});
    Open();
    ASSERT_TRUE(WaitForPass());
    Click("fullCheckButton");
    ASSERT_TRUE(test::WaitUntil([&] { return !Text("statusLabel").isEmpty(); }, 20000));
    ASSERT_TRUE(WaitForPass());
    Screenshot(QStringLiteral("entry-") + QString::fromLatin1(GetParam().name));
    EXPECT_EQ(ReadFile(Local(QStringLiteral("good.dat"))), QByteArray("good"));
    EXPECT_EQ(ReadFile(Local(QStringLiteral("bad.dat"))), QByteArray("old"));
    EXPECT_EQ(Text("statusLabel"), QStringLiteral("ERROR: bad.dat could not be updated"));
    EXPECT_TRUE(Text("detailLabel").startsWith(QStringLiteral("1 file could not be updated: ")))
        << Text("detailLabel").toStdString();
    EXPECT_TRUE(Text("detailLabel").contains(QString::fromLatin1(GetParam().cause), Qt::CaseInsensitive))
        << Text("detailLabel").toStdString();
    EXPECT_TRUE(Text("detailLabel").endsWith(LogMention()));
    EXPECT_TRUE(ShownAsError("detailLabel"));
}

INSTANTIATE_TEST_SUITE_P(
    Causes, EntryFailureView,
    ::testing::Values(
        EntryFailure{"not-on-the-server", [](test::PassFixture&) { return QStringLiteral("bad.dat|1|1|n"); },
                     "HTTP 404: not on the server"},
        EntryFailure{"damaged-archive",
                     [](test::PassFixture& f) {
                         WriteFile(f.served.file(QStringLiteral("bad.dat.7z")), "<html>oops</html>");
                         return QStringLiteral("bad.dat|1|17|n");
                     },
                     "archive"},
        EntryFailure{"checksum-mismatch",
                     [](test::PassFixture& f) {
                         // the archive holds other bytes of the same length than the entry names
                         return f.Publish(QStringLiteral("bad.dat"), "new!", u'n', QByteArray("evil"));
                     },
                     "checksum"}),
    [](const auto& info) { return QString::fromLatin1(info.param.name).replace(u'-', u'_').toStdString(); });

// A fresh folder gets its start-up files; the rest is named as missing until FULL CHECK brings it.
TEST_F(PlayerView, AFreshFolderIsToldWhatIsMissingAndFullCheckBringsIt) {
    WriteManifest({Publish(QStringLiteral("start.dat"), "s"),
                   Publish(QStringLiteral("maps\\one.dat"), "1", u'n'),
                   Publish(QStringLiteral("maps\\two.dat"), "2", u'n')});
    Open();
    ASSERT_TRUE(WaitForPass());
    ASSERT_TRUE(test::WaitUntil([&] { return !Text("detailLabel").isEmpty(); }));
    Screenshot(QStringLiteral("fresh-folder"));
    EXPECT_EQ(Text("detailLabel"), QStringLiteral("2 game files are missing: FULL CHECK downloads them"));
    EXPECT_FALSE(ShownAsError("detailLabel"));
    EXPECT_TRUE(Find("playButton")->isVisible());

    Click("fullCheckButton");
    ASSERT_TRUE(test::WaitUntil([&] { return Text("detailLabel") == QStringLiteral("Up to date"); }, 20000))
        << Text("detailLabel").toStdString();
    EXPECT_EQ(Text("statusLabel"), QStringLiteral("All the files have been updated"));
    EXPECT_EQ(ReadFile(Local(QStringLiteral("maps/two.dat"))), QByteArray("2"));
}

// A player who may not change the hosts file still gets every file; the detail line says what was
// left undone and the log holds the lines an administrator can add.
TEST_F(PlayerView, AHostsFileThatCannotBeWrittenLeavesTheFilesUpdated) {
    paths.hostsFile = home.file(QStringLiteral("no such folder/hosts"));
    WriteManifest({Publish(QStringLiteral("a.dat"), "a", u'n')},
                  QStringLiteral("[misc]\nServer=10.0.0.5\nModifyHost=1\n"));
    Open();
    ASSERT_TRUE(WaitForPass());
    Click("fullCheckButton");
    ASSERT_TRUE(test::WaitUntil([&] { return Text("detailLabel").contains(QStringLiteral("login names")); }))
        << Text("detailLabel").toStdString();
    Screenshot(QStringLiteral("hosts-refused"));
    EXPECT_EQ(Text("statusLabel"), QStringLiteral("All the files have been updated"));
    EXPECT_EQ(Text("detailLabel"),
              QStringLiteral("Up to date, but the login names could not be pointed at the server") +
                  LogMention());
    EXPECT_TRUE(ShownAsError("detailLabel"));
    EXPECT_EQ(ReadFile(Local(QStringLiteral("a.dat"))), QByteArray("a"));
    EXPECT_TRUE(ReadFile(paths.log->path()).contains("10.0.0.5 "));
}

// PLAY without wine for the Windows client says why in the launcher's own message and keeps it open.
TEST_F(PlayerView, PlayWithoutWineSaysWhyInASkinnedMessage) {
    test::WriteProgram(Local(QStringLiteral("system/l2.exe")), "#!/bin/sh\n");
    TempDir emptyBin;
    const test::PathGuard path(emptyBin.path());
    const test::CurrentFolderGuard current;
    WriteManifest({});
    MainWindow& window = Open();
    ASSERT_TRUE(test::WaitUntil([&] { return Find("playButton")->isVisible(); }));
    QString shown;
    bool closedOpen = true;
    // the message is modal: it is looked at and answered from inside its own event loop
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<SkinnedMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        poll.stop();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(box));
        Screenshot(QStringLiteral("play-without-wine"));
        shown = box->text();
        // the box is the launcher's own: no system frame, the window's corners cut
        closedOpen = box->windowFlags().testFlag(Qt::FramelessWindowHint);
        QTest::keyClick(box, Qt::Key_Escape);
    });
    poll.start(20);
    Click("playButton");
    EXPECT_TRUE(shown.contains(QStringLiteral("wine"))) << shown.toStdString();
    // the log keeps the refusal and its cause, as the box told it
    const QString log = QString::fromUtf8(ReadFile(paths.log->path()));
    EXPECT_TRUE(log.contains(QStringLiteral("play refused: ") + shown)) << log.toStdString();
    EXPECT_TRUE(closedOpen);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

} // namespace
} // namespace orvane

#include "player_view_test.moc"
