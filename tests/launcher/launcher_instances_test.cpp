// The real launcher, started more than once: one launcher per game folder.
#include "util/state_folder.h"
#include "util/version.h"

#include "tests/support/qt_print.h"
#include "tests/support/testutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace orvane;
using orvane::test::Exists;
using orvane::test::ReadFile;
using orvane::test::TempDir;
using orvane::test::WaitUntil;
using orvane::test::WriteFile;

namespace {

const QByteArray kStarted = " start: Orvane ";
const QByteArray kRaised = " single instance: a later start raised the window\n";

// One start of the launcher; killed when the object goes.
class LauncherProcess final {
public:
    LauncherProcess(const QString& program, const QString& folder, const QStringList& environment) {
        std::vector<QByteArray> strings{QFile::encodeName(program)};
        for (const QString& variable : environment)
            strings.push_back(variable.toLocal8Bit());
        std::vector<char*> argv{strings[0].data(), nullptr};
        std::vector<char*> envp;
        for (std::size_t i = 1; i < strings.size(); ++i)
            envp.push_back(strings[i].data());
        envp.push_back(nullptr);
        // started from its folder, as a player does
        const QString saved = QDir::currentPath();
        QDir::setCurrent(folder);
        if (::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
            pid_ = -1;
        QDir::setCurrent(saved);
    }
    ~LauncherProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Q_DISABLE_COPY_MOVE(LauncherProcess)

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    void signal(int number) const { ::kill(pid_, number); }

    // Its exit status once it ended within `timeoutMs` (-1: ended by a signal); empty while it runs.
    std::optional<int> waitForExit(int timeoutMs = 20000) {
        if (pid_ > 0)
            WaitUntil([this] { return reap(); }, timeoutMs);
        return status_;
    }
    bool running() { return pid_ > 0 && !reap(); }

private:
    bool reap() {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) != pid_)
            return false;
        pid_ = -1;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return true;
    }

    pid_t pid_ = -1;
    std::optional<int> status_;
};

// The end of the start line of this launcher's run: an earlier run's line never stands for it.
QByteArray startOf(const LauncherProcess& launcher) {
    return ", process " + QByteArray::number(launcher.pid()) + '\n';
}

// Game folders, a home and a runtime folder for the launchers, all temporary.
class LauncherInstances : public ::testing::Test {
protected:
    LauncherInstances() {
        QDir().mkpath(root.file(QStringLiteral("home")));
        QDir().mkpath(root.file(QStringLiteral("tmp")));
        QDir().mkpath(root.file(QStringLiteral("run")));
        QFile::setPermissions(root.file(QStringLiteral("run")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // A game folder holding the launcher, with settings that name no server and no news page.
    QString makeGame(const QString& relative) {
        const QString folder = root.file(relative);
        QDir().mkpath(folder);
        const QString binary = QStringLiteral(ORVANE_BIN_DIR "/orvane");
        const QString copy = folder + QStringLiteral("/orvane");
        // the launcher's folder is its executable's: a hard link is as good as a copy and much smaller
        if (::link(QFile::encodeName(binary).constData(), QFile::encodeName(copy).constData()) != 0) {
            EXPECT_TRUE(QFile::copy(binary, copy));
            QFile::setPermissions(copy, QFile::permissions(binary));
        }
        WriteFile(folder + QStringLiteral("/updater.ini"),
                  "[main]\nNewsUrl=\nUpdatesUrl=http://127.0.0.1:1/\n");
        return folder;
    }

    std::unique_ptr<LauncherProcess> start(const QString& game) {
        const QString home = root.file(QStringLiteral("home"));
        // the state folder is left to its default, below the home
        QStringList environment{
            QStringLiteral("HOME=") + home,
            QStringLiteral("XDG_CONFIG_HOME=") + home + QStringLiteral("/.config"),
            QStringLiteral("XDG_DATA_HOME=") + home + QStringLiteral("/.local/share"),
            QStringLiteral("XDG_CACHE_HOME=") + home + QStringLiteral("/.cache"),
            QStringLiteral("XDG_RUNTIME_DIR=") + root.file(QStringLiteral("run")),
            QStringLiteral("TMPDIR=") + root.file(QStringLiteral("tmp")),
            QStringLiteral("PATH=") + qEnvironmentVariable("PATH"),
            QStringLiteral("LANG=C.UTF-8"),
            QStringLiteral("QT_QPA_PLATFORM=offscreen"),
            QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX=1"),
            QStringLiteral("no_proxy=127.0.0.1,localhost"),
        };
        auto process = std::make_unique<LauncherProcess>(game + QStringLiteral("/orvane"), game, environment);
        EXPECT_TRUE(process->started());
        return process;
    }

    QString stateDir() const { return root.file(QStringLiteral("home/.local/state/orvane")); }
    QString logOf(const QString& game, int age = 0) const {
        const QString base = stateDir() + u'/' + GameFolderKey(game);
        return age == 0 ? base + QStringLiteral(".log")
                        : base + u'.' + QString::number(age) + QStringLiteral(".log");
    }
    // Empty while there is none: a starting launcher moves the earlier run's log aside at any moment.
    QByteArray log(const QString& game, int age = 0) const {
        QFile file(logOf(game, age));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Until the log shows `text`; a launcher that logged its start is listening for later starts.
    bool waitForLog(const QString& game, const QByteArray& text) {
        return WaitUntil([&] { return log(game).contains(text); });
    }
    QStringList stateFiles() const {
        return QDir(stateDir())
            .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    QStringList filesOf(const QString& game) const {
        const QString key = GameFolderKey(game);
        return {key + QStringLiteral(".lock"), key + QStringLiteral(".log")};
    }

    TempDir root;
};

TEST_F(LauncherInstances, ASecondStartRaisesTheFirstAndEnds) {
    const QString game = makeGame(QStringLiteral("l2"));
    auto first = start(game);
    ASSERT_TRUE(waitForLog(game, startOf(*first))) << "the first launcher did not start";

    auto second = start(game);
    EXPECT_EQ(second->waitForExit(), 0);
    EXPECT_TRUE(waitForLog(game, kRaised));
    EXPECT_TRUE(first->running());
    // the second start neither moved the first's log aside nor started one of its own
    EXPECT_EQ(stateFiles(), filesOf(game));
    EXPECT_EQ(log(game).count(kStarted), 1);
    EXPECT_TRUE(log(game).contains(kStarted + OrvaneVersion().toUtf8() + ", game folder " +
                                   QFile::encodeName(game) + startOf(*first)))
        << log(game).toStdString();
}

TEST_F(LauncherInstances, AKilledLauncherDoesNotBlockTheNextStart) {
    const QString game = makeGame(QStringLiteral("l2"));
    auto first = start(game);
    ASSERT_TRUE(waitForLog(game, startOf(*first)));
    const QByteArray firstStart = startOf(*first);
    first->signal(SIGKILL);
    ASSERT_EQ(first->waitForExit(), -1);

    auto second = start(game);
    ASSERT_TRUE(waitForLog(game, startOf(*second)))
        << "the killed launcher's lock or socket blocked the start";
    EXPECT_TRUE(log(game, 1).contains(firstStart)) << "the killed run's log was not kept";
    // the socket left by the killed launcher now belongs to the running one
    auto third = start(game);
    EXPECT_EQ(third->waitForExit(), 0);
    EXPECT_TRUE(waitForLog(game, kRaised));
    EXPECT_TRUE(second->running());
}

TEST_F(LauncherInstances, AHungLauncherStillEndsTheNextStart) {
    const QString game = makeGame(QStringLiteral("l2"));
    auto first = start(game);
    ASSERT_TRUE(waitForLog(game, startOf(*first)));
    first->signal(SIGSTOP);

    auto second = start(game);
    const std::optional<int> status = second->waitForExit();
    first->signal(SIGCONT);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(stateFiles(), filesOf(game)) << "a second launcher started";
    EXPECT_TRUE(first->running());
}

TEST_F(LauncherInstances, TwoFoldersRunSideBySide) {
    // the same folder name in two places: two game folders all the same
    const QString eu = makeGame(QStringLiteral("eu/l2"));
    const QString us = makeGame(QStringLiteral("us/l2"));
    auto euLauncher = start(eu);
    auto usLauncher = start(us);
    ASSERT_TRUE(waitForLog(eu, startOf(*euLauncher)));
    ASSERT_TRUE(waitForLog(us, startOf(*usLauncher)));
    EXPECT_TRUE(euLauncher->running());
    EXPECT_TRUE(usLauncher->running());

    auto again = start(us);
    EXPECT_EQ(again->waitForExit(), 0);
    EXPECT_TRUE(waitForLog(us, kRaised));
    EXPECT_FALSE(log(eu).contains(kRaised)) << "the request went to the other folder's launcher";
    EXPECT_TRUE(euLauncher->running());
    EXPECT_TRUE(usLauncher->running());
}

// Asked to end by the system or the session, the launcher closes as by its exit button and logs it.
TEST_F(LauncherInstances, ATerminationSignalClosesTheLauncherAndIsLogged) {
    const std::pair<int, QByteArray> signals[] = {
        {SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
    for (const auto& [number, name] : signals) {
        SCOPED_TRACE(name.toStdString());
        const QString game = makeGame(QString::fromLatin1(name));
        auto launcher = start(game);
        ASSERT_TRUE(waitForLog(game, startOf(*launcher)));
        launcher->signal(number);
        EXPECT_EQ(launcher->waitForExit(), 0);
        const QByteArray written = log(game);
        EXPECT_TRUE(written.contains(" close: " + name + " received\n")) << written.toStdString();
        EXPECT_TRUE(written.endsWith(" close: status 0\n")) << written.toStdString();
        EXPECT_FALSE(Exists(game + QStringLiteral("/updates.lst")));
    }
}

} // namespace
