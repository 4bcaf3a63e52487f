#include "game_launch.h"

#include "errors.h"
#include "testutil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

using namespace orvane;
using orvane::test::Exists;
using orvane::test::ReadFile;
using orvane::test::TempDir;
using orvane::test::WriteFile;

namespace {

class GameLaunchTest : public ::testing::Test {
protected:
    void TearDown() override { QDir::setCurrent(saved_); }
    TempDir game;
    QString saved_ = QDir::currentPath();
};

TEST_F(GameLaunchTest, CreatesTheOptionFileFromTheScreenSize) {
    QDir(game.path()).mkdir("system");
    EnsureGameOptions(game.path(), QSize(1920, 1080));
    EXPECT_EQ(ReadFile(game.file("system/Option.ini")),
              "[Video]\r\nGamePlayViewportX=1920\r\nGamePlayViewportY=1080\r\n");
}

TEST_F(GameLaunchTest, ExistingOptionFileIsLeftAlone) {
    // copied from Windows: the names in other letter case are the same file
    QDir(game.path()).mkpath("SYSTEM");
    WriteFile(game.file("SYSTEM/option.INI"), "");
    EnsureGameOptions(game.path(), QSize(1920, 1080));
    EXPECT_EQ(ReadFile(game.file("SYSTEM/option.INI")), "");
    EXPECT_EQ(QDir(game.file("SYSTEM")).entryList(QDir::Files), QStringList{"option.INI"});
}

TEST_F(GameLaunchTest, MissingSystemFolderRaisesAndCreatesNothing) {
    try {
        EnsureGameOptions(game.path(), QSize(800, 600));
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "Unable to write to " + game.file("system/Option.ini"));
    }
    EXPECT_TRUE(QDir(game.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

TEST_F(GameLaunchTest, GameStartsFromItsOwnFolder) {
    // a stand-in client that records the folder it was started in, run by a stand-in wine on the PATH
    const QString client = game.file("System/L2.exe");
    WriteFile(client, "#!/bin/sh\npwd > started.txt\n");
    QFile::setPermissions(client, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    TempDir bin;
    WriteFile(bin.file("wine"), "#!/bin/sh\nexec \"$1\"\n");
    QFile::setPermissions(bin.file("wine"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray savedPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin.path()));
    StartGame(game.path());
    qputenv("PATH", savedPath);
    EXPECT_EQ(QDir::currentPath() + "/", game.file("System/"));
    QElapsedTimer timer;
    timer.start();
    while (!Exists(game.file("System/started.txt")) && timer.elapsed() < 10000)
        QThread::msleep(20);
    QThread::msleep(50);
    EXPECT_EQ(ReadFile(game.file("System/started.txt")).trimmed(), game.file("System").toUtf8());
}

TEST_F(GameLaunchTest, MissingClientIsNotReported) {
    QDir(game.path()).mkdir("system");
    EXPECT_NO_THROW(StartGame(game.path()));
    EXPECT_EQ(QDir::currentPath() + "/", game.file("system/"));
}

TEST_F(GameLaunchTest, MissingSystemFolderStartsNothing) {
    EXPECT_THROW(StartGame(game.path()), IoError);
    EXPECT_EQ(QDir::currentPath(), saved_);
}

} // namespace
