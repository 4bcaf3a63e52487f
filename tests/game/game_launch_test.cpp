#include "game/game_launch.h"

#include "tests/support/testutil.h"
#include "util/errors.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;

namespace {

// Starting the game makes its folder the current one.
class GameLaunchTest : public ::testing::Test {
protected:
    TempDir game;
    CurrentFolderGuard current_;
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
    WriteProgram(client, "#!/bin/sh\npwd > started.txt\n");
    TempDir bin;
    WriteProgram(bin.file("wine"), "#!/bin/sh\nexec \"$1\"\n");
    {
        PathGuard path(bin.path());
        StartGame(game.path());
    }
    EXPECT_EQ(QDir::currentPath() + "/", game.file("System/"));
    EXPECT_EQ(WaitForRecord(game.file("System/started.txt")).trimmed(), game.file("System").toUtf8());
}

// A game that cannot start says why, and nothing is started.
TEST_F(GameLaunchTest, AClientThatCannotStartSaysWhy) {
    TempDir emptyBin;
    const PathGuard noWine(emptyBin.path());
    for (const bool clientThere : {false, true}) {
        QDir(game.path()).mkpath("system");
        if (clientThere)
            WriteProgram(game.file("system/l2.exe"), "#!/bin/sh\ntouch started.txt\n");
        try {
            StartGame(game.path());
            FAIL() << "no error";
        } catch (const Error& e) {
            EXPECT_TRUE(
                e.message().contains(clientThere ? QStringLiteral("wine") : QStringLiteral("missing")))
                << e.what();
        }
        EXPECT_EQ(QDir::currentPath(), current_.saved());
        EXPECT_FALSE(Exists(game.file("system/started.txt")));
    }
}

} // namespace
