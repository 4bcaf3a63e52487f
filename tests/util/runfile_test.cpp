#include "util/runfile.h"

#include "tests/support/testutil.h"
#include "util/errors.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;

namespace {

// Starting a file makes its folder the current one.
class RunFileTest : public ::testing::Test {
protected:
    CurrentFolderGuard current_;
};

TEST_F(RunFileTest, StartsFromItsOwnFolderWithoutAShell) {
    TempDir dir;
    // a name with blanks and shell metacharacters is just a name
    const QString program = dir.file("my dir;$(x)/run me&.sh");
    WriteProgram(program, "#!/bin/sh\npwd > started.txt\n");
    RunFile(program);
    EXPECT_EQ(QDir::currentPath() + "/", dir.file("my dir;$(x)/"));
    EXPECT_EQ(WaitForRecord(dir.file("my dir;$(x)/started.txt")).trimmed(), dir.file("my dir;$(x)").toUtf8());
}

TEST_F(RunFileTest, MissingFolderRaisesAndStartsNothing) {
    TempDir dir;
    EXPECT_THROW(RunFile(dir.file("none\\l2.exe")), IoError);
    EXPECT_EQ(QDir::currentPath(), current_.saved());
}

TEST_F(RunFileTest, MissingFileInExistingFolderIsNotReported) {
    TempDir dir;
    EXPECT_NO_THROW(RunFile(dir.file("missing-program")));
    EXPECT_EQ(QDir::currentPath() + "/", dir.path());
}

struct Dispatch {
    const char* label;
    QString path;
    bool withWine;
    bool started;
    bool throughRunner;
    bool throughWine;
};

class StartCommandForTest : public ::testing::TestWithParam<Dispatch> {};

TEST_P(StartCommandForTest, PicksTheProgramByTheFilesKind) {
    const Dispatch& d = GetParam();
    TempDir bin;
    if (d.withWine)
        WriteProgram(bin.file("wine"), "#!/bin/sh\n");
    PathGuard path(bin.path().chopped(1));
    const std::optional<StartCommand> command = StartCommandFor(d.path, "/opt/l/orvane-script");
    ASSERT_EQ(command.has_value(), d.started);
    if (!d.started)
        return;
    if (d.throughRunner || d.throughWine) {
        EXPECT_EQ(command->program, d.throughRunner ? QString("/opt/l/orvane-script") : bin.file("wine"));
        EXPECT_EQ(command->arguments, QStringList{d.path});
    } else {
        EXPECT_EQ(command->program, d.path);
        EXPECT_TRUE(command->arguments.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartCommandForTest,
    ::testing::Values(Dispatch{"Script", "/g/Update.bat", false, true, true, false},
                      Dispatch{"ScriptUpperCase", "/g/UPDATE.BAT", true, true, true, false},
                      Dispatch{"WindowsProgramWithWine", "/g/system/l2.exe", true, true, false, true},
                      Dispatch{"WindowsProgramUpperCaseWithWine", "/g/L2.EXE", true, true, false, true},
                      Dispatch{"WindowsProgramWithoutWine", "/g/system/l2.exe", false, false, false, false},
                      Dispatch{"NativeProgram", "/g/orvane", true, true, false, false},
                      Dispatch{"ExtensionOnlyInFolder", "/g.exe/run", true, true, false, false},
                      Dispatch{"ScriptSuffixWithoutDot", "/g/runbat", false, true, false, false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(RunFileTest, WindowsProgramStartsThroughWineOnThePath) {
    TempDir dir;
    WriteProgram(dir.file("bin/wine"),
                 "#!/bin/sh\n{ pwd; echo \"$#:$1\"; } > \"$OUT.tmp\"; /bin/mv \"$OUT.tmp\" \"$OUT\"\n");
    WriteFile(dir.file("game/system/l2.exe"), "MZ");
    qputenv("OUT", QFile::encodeName(dir.file("ran.txt")));
    {
        PathGuard path(dir.file("bin"));
        RunFile(dir.file("game\\system\\l2.exe"));
    }
    qunsetenv("OUT");
    EXPECT_EQ(WaitForRecord(dir.file("ran.txt")),
              QFile::encodeName(dir.file("game/system")) +
                  "\n1:" + QFile::encodeName(dir.file("game/system/l2.exe")) + "\n");
}

TEST_F(RunFileTest, WindowsProgramWithoutWineIsNotStartedNorReported) {
    TempDir dir;
    TempDir emptyBin;
    // would leave a mark if it were started directly
    WriteProgram(dir.file("l2.exe"), "#!/bin/sh\n: > ran.txt\n");
    {
        PathGuard path(emptyBin.path().chopped(1));
        EXPECT_NO_THROW(RunFile(dir.file("l2.exe")));
    }
    EXPECT_EQ(QDir::currentPath() + "/", dir.path());
    QThread::msleep(300);
    EXPECT_FALSE(Exists(dir.file("ran.txt")));
}

TEST_F(RunFileTest, ScriptRunsThroughTheScriptRunner) {
    TempDir dir;
    WriteProgram(dir.file("game/rec"), "#!/bin/sh\npwd > started.tmp\nmv started.tmp started.txt\n");
    WriteFile(dir.file("game/Update.bat"),
              "@echo off\r\ntaskkill /IM rec /F\r\nstart rec\r\ndel \"Update.bat\"\r\n");
    RunFile(dir.file("game\\Update.bat"), ORVANE_BIN_DIR "/orvane-script");
    EXPECT_EQ(WaitForRecord(dir.file("game/started.txt")).trimmed(), QFile::encodeName(dir.file("game")));
    // the script deletes itself after starting the program
    EXPECT_TRUE(WaitUntil([&] { return !Exists(dir.file("game/Update.bat")); }, 10000));
}

} // namespace
