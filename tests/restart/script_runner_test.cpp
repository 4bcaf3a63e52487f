// The runner as the launcher starts it: the real program on scripts in a temporary game folder.
#include "restart/process_table.h"
#include "update/install/selfupdate.h"

#include "tests/support/testutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using orvane::script::FindProcessesRunning;
using orvane::test::Exists;
using orvane::test::ReadFile;
using orvane::test::TempDir;
using orvane::test::WaitForRecord;
using orvane::test::WriteFile;

namespace {

const QString Runner = QStringLiteral(ORVANE_BIN_DIR "/orvane-script");

struct Outcome {
    int exitCode = -1;
    QString errors;
};

// Runs `program` (the runner or a copy of it) on `script` from a current folder that is not the script's.
Outcome RunScript(const QString& script, const QString& program = Runner) {
    QProcess process;
    process.setWorkingDirectory(QDir::rootPath());
    process.start(program, {script});
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAllStandardError())};
}

// A game folder "game/" with its script, beside another folder "other/" that no script may touch.
class GameFolder {
public:
    GameFolder() {
        QDir().mkpath(game());
        QDir().mkpath(other());
    }
    QString game(const QString& name = {}) const { return root_.file("game/" + name); }
    QString other(const QString& name = {}) const { return root_.file("other/" + name); }
    // The folder as the launcher names it in the script: native, no trailing "/".
    QString folder() const { return game().chopped(1); }
    QString script() const { return game("Update.bat"); }
    // `{game}` and `{other}` in `text` stand for the two folders.
    Outcome Run(const QString& text) const {
        QString filled = text;
        filled.replace("{game}", folder()).replace("{other}", other().chopped(1));
        WriteFile(script(), filled.toUtf8());
        return RunScript(script());
    }

private:
    TempDir root_;
};

void CopyProgram(const QString& from, const QString& to) {
    QFile::remove(to);
    ASSERT_TRUE(QFile::copy(from, to));
    ::chmod(QFile::encodeName(to).constData(), 0755);
}

void MakeProgram(const QString& path, const QByteArray& text, mode_t mode) {
    WriteFile(path, text);
    ::chmod(QFile::encodeName(path).constData(), mode);
}

mode_t ModeOf(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// The path under which the kernel shows a program started from `path`.
QString Running(const QString& path) {
    return QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath() + u'/' + QFileInfo(path).fileName();
}

// A long-running program started by this test from a file of its choosing; ended when dropped.
class StandIn final {
public:
    explicit StandIn(const QString& program) {
        process_.start(program, {QStringLiteral("60")});
        process_.waitForStarted(); // returns once the program's file has been executed
    }
    ~StandIn() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;
    bool endedByKill() {
        return process_.waitForFinished(5000) && process_.exitStatus() == QProcess::CrashExit;
    }

private:
    QProcess process_;
};

// One row per way a hostile script would go beyond what the launcher writes. Each script first deletes
// "marker" in its folder, so a script that ran at all leaves a trace; "other/victim" lies outside.
struct RefusedScript {
    const char* label;
    const char* attack; // the lines after "@echo off" and the marker's del, from line 3 on
    int line;           // the line that is refused
    const char* reason;
};

class ScriptRunnerRefuses : public ::testing::TestWithParam<RefusedScript> {};

TEST_P(ScriptRunnerRefuses, TheWholeScriptBeforeAnyLineRuns) {
    const RefusedScript& c = GetParam();
    GameFolder folder;
    WriteFile(folder.game("marker"), "x");
    WriteFile(folder.other("victim"), "x");
    CopyProgram("/bin/sleep", folder.game("L"));
    const Outcome outcome = folder.Run(QStringLiteral("@echo off\r\ndel \"marker\"\r\n") + c.attack);
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_TRUE(outcome.errors.startsWith(QStringLiteral("orvane-script: refused %1: line %2: %3: ")
                                              .arg(folder.script())
                                              .arg(c.line)
                                              .arg(c.reason)))
        << outcome.errors.toStdString();
    EXPECT_TRUE(Exists(folder.game("marker")));
    EXPECT_TRUE(Exists(folder.other("victim")));
    EXPECT_TRUE(Exists(folder.game("L")));
    EXPECT_TRUE(Exists(folder.script()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptRunnerRefuses,
    ::testing::Values(
        RefusedScript{"UnknownCommand", "copy L ..\\other\\victim\r\n", 3, "unknown command"},
        RefusedScript{"ChainedCommand", "taskkill /IM L /F\r\nstart L & del victim\r\n", 4,
                      "unknown command"},
        RefusedScript{"OutputIntoAFile", "ping 127.0.0.1 -n 1 > victim\r\n", 3, "unknown command"},
        RefusedScript{"DelWildcard", "del \"*\"\r\n", 3, "unknown command"},
        RefusedScript{"DelAbsolutePathElsewhere", "del \"{other}\\victim\"\r\n", 3,
                      "not in the script's folder"},
        RefusedScript{"DelThroughParentFolder", "del \"{game}\\..\\other\\victim\"\r\n", 3,
                      "not in the script's folder"},
        RefusedScript{"DelNameWithSlash", "del \"{game}\\../other/victim\"\r\n", 3, "not a plain file name"},
        RefusedScript{"RenameOutOfTheFolder", "rename L ../other/victim\r\n", 3, "not a plain file name"},
        RefusedScript{"TaskkillByPath", "taskkill /IM /bin/sleep /F\r\n", 3, "not a plain file name"},
        RefusedScript{"StartWithoutTaskkill", "start L\r\n", 3,
                      "starts another program than the one it ends"},
        RefusedScript{"StartOfAnotherProgram", "taskkill /IM L /F\r\nstart sleep\r\n", 4,
                      "starts another program than the one it ends"},
        RefusedScript{"TaskkillOfAnotherNameThanStarts",
                      "taskkill /IM L /F\r\ntaskkill /IM other /F\r\nstart L\r\n", 4, "a second taskkill"},
        RefusedScript{"StartOfABat", "taskkill /IM Update.bat /F\r\nstart Update.bat\r\n", 4,
                      "starts a script"},
        RefusedScript{"StartTwice", "taskkill /IM L /F\r\nstart L\r\nstart L\r\n", 5, "a second start"}),
    [](const auto& info) { return std::string(info.param.label); });

// The script file itself: only the user's own regular file, never through a link, never waiting on it.
enum class ScriptFile { Missing, SymbolicLink, Fifo, OtherUsers };

struct RefusedFile {
    const char* label;
    ScriptFile kind;
    const char* message; // after "orvane-script: "
};

class ScriptRunnerRefusesFile : public ::testing::TestWithParam<RefusedFile> {};

TEST_P(ScriptRunnerRefusesFile, BeforeReadingIt) {
    const RefusedFile& c = GetParam();
    if (c.kind == ScriptFile::OtherUsers && ::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root";
    GameFolder folder;
    WriteFile(folder.game("marker"), "x");
    const QByteArray script = "del \"marker\"\r\n";
    const QByteArray path = QFile::encodeName(folder.script());
    switch (c.kind) {
    case ScriptFile::Missing:
        break;
    case ScriptFile::SymbolicLink:
        WriteFile(folder.other("planted.bat"), script);
        ASSERT_EQ(::symlink(QFile::encodeName(folder.other("planted.bat")).constData(), path.constData()), 0);
        break;
    case ScriptFile::Fifo:
        ASSERT_EQ(::mkfifo(path.constData(), 0600), 0);
        break;
    case ScriptFile::OtherUsers:
        WriteFile(folder.script(), script);
        ASSERT_EQ(::chown(path.constData(), 65534, 65534), 0);
        break;
    }
    const Outcome outcome = RunScript(folder.script());
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_TRUE(outcome.errors.startsWith(QStringLiteral("orvane-script: ") +
                                          QString::fromUtf8(c.message).arg(folder.script())))
        << outcome.errors.toStdString();
    EXPECT_TRUE(Exists(folder.game("marker")));
}

INSTANTIATE_TEST_SUITE_P(Cases, ScriptRunnerRefusesFile,
                         ::testing::Values(RefusedFile{"Missing", ScriptFile::Missing, "cannot read %1: "},
                                           RefusedFile{"SymbolicLink", ScriptFile::SymbolicLink,
                                                       "refused %1: it is a symbolic link"},
                                           RefusedFile{"Fifo", ScriptFile::Fifo,
                                                       "refused %1: it is not a regular file"},
                                           RefusedFile{"OtherUsers", ScriptFile::OtherUsers,
                                                       "refused %1: it is owned by another user"}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(ScriptRunner, DeletesNamedFilesInTheScriptsFolderButNoLinksTarget) {
    GameFolder folder;
    for (const char* name : {"a", "b", "kept", "sub/kept"})
        WriteFile(folder.game(name), "x");
    WriteFile(folder.other("victim"), "x");
    ASSERT_TRUE(QFile::link(folder.other("victim"), folder.game("link")));
    const Outcome outcome = folder.Run(
        "del \"{game}\\a\"\r\ndel \"b\"\r\ndel \"link\"\r\ndel \"missing\"\r\ndel \"{game}\\missing\"\r\n");
    EXPECT_EQ(outcome.exitCode, 0) << outcome.errors.toStdString();
    for (const char* gone : {"a", "b", "link"})
        EXPECT_FALSE(QFileInfo(folder.game(gone)).exists() || QFileInfo(folder.game(gone)).isSymLink())
            << gone;
    for (const char* kept : {"kept", "sub/kept", "Update.bat"})
        EXPECT_TRUE(Exists(folder.game(kept))) << kept;
    EXPECT_TRUE(Exists(folder.other("victim")));
}

TEST(ScriptRunner, AFailedCommandIsReportedAndTheNextOneStillRuns) {
    GameFolder folder;
    WriteFile(folder.game("folder/kept"), "x");
    WriteFile(folder.game("a"), "x");
    // a planted link in place of the delivered launcher would put another program in its place
    ASSERT_TRUE(QFile::link("/bin/sh", folder.game("L.New")));
    const Outcome outcome =
        folder.Run("taskkill /IM L /F\r\ndel \"folder\"\r\nrename L.New L\r\nstart L\r\ndel \"a\"\r\n");
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_TRUE(outcome.errors.contains("orvane-script: line 2: cannot delete"))
        << outcome.errors.toStdString();
    EXPECT_TRUE(outcome.errors.contains("orvane-script: line 3: cannot rename " + folder.game("L.New") +
                                        ": it is not a regular file"));
    EXPECT_TRUE(outcome.errors.contains("orvane-script: line 4: cannot find"));
    EXPECT_TRUE(Exists(folder.game("folder/kept")));
    EXPECT_FALSE(QFileInfo(folder.game("L")).isSymLink());
    EXPECT_FALSE(Exists(folder.game("a")));
}

struct RenameCase {
    const char* label;
    bool targetExists;
    bool deleteTargetFirst;
    mode_t targetMode;
    mode_t newMode;
    mode_t expectedMode;
};

class ScriptRunnerRename : public ::testing::TestWithParam<RenameCase> {};

// The new launcher must end up startable, with the old one's mode where there was one.
TEST_P(ScriptRunnerRename, KeepsTheReplacedFilesMode) {
    const RenameCase& c = GetParam();
    GameFolder folder;
    if (c.targetExists)
        MakeProgram(folder.game("L"), "old", c.targetMode);
    MakeProgram(folder.game("L.New"), "new", c.newMode);
    const Outcome outcome =
        folder.Run(QString(c.deleteTargetFirst ? "del \"{game}\\L\"\r\n" : "") + "rename L.New L\r\n");
    EXPECT_EQ(outcome.exitCode, 0) << outcome.errors.toStdString();
    EXPECT_EQ(ReadFile(folder.game("L")), "new");
    EXPECT_FALSE(Exists(folder.game("L.New")));
    EXPECT_EQ(ModeOf(folder.game("L")), c.expectedMode);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScriptRunnerRename,
                         ::testing::Values(RenameCase{"DeletedBefore", true, true, 0750, 0644, 0750},
                                           RenameCase{"ReplacedInPlace", true, false, 0700, 0644, 0700},
                                           RenameCase{"NothingReplaced", false, false, 0, 0640, 0750}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(ScriptRunner, StartsTheLauncherFromTheScriptsFolderInASessionOfItsOwn) {
    GameFolder folder;
    MakeProgram(
        folder.game("rec"),
        "#!/bin/sh\n{ pwd; cut -d' ' -f6 /proc/$$/stat; } > started.tmp\nmv started.tmp started.txt\n", 0755);
    const Outcome outcome = folder.Run("taskkill /IM rec /F\r\nstart rec\r\n");
    EXPECT_EQ(outcome.exitCode, 0) << outcome.errors.toStdString();
    const QList<QByteArray> lines = WaitForRecord(folder.game("started.txt")).split('\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[0], QFile::encodeName(folder.folder()));
    EXPECT_NE(lines[1].toLong(), static_cast<long>(::getsid(0)));
}

// The launcher of this folder ends, also one whose file was replaced under it; the same program in
// another folder and another program of this folder go on.
TEST(ScriptRunner, TaskkillEndsOnlyTheLauncherOfTheScriptsFolderAndPingWaitsForIt) {
    GameFolder folder;
    CopyProgram("/bin/sleep", folder.game("L"));
    StandIn replaced(folder.game("L"));
    CopyProgram("/bin/sleep", folder.game("L"));
    StandIn current(folder.game("L"));
    CopyProgram("/bin/sleep", folder.other("L"));
    StandIn elsewhere(folder.other("L"));
    CopyProgram("/bin/sleep", folder.game("bystander"));
    StandIn bystander(folder.game("bystander"));
    ASSERT_EQ(FindProcessesRunning(Running(folder.game("L"))).size(), 2);

    const Outcome outcome = folder.Run("taskkill /IM L /F\r\nping 127.0.0.1 -n 1 > nul\r\n");
    EXPECT_EQ(outcome.exitCode, 0) << outcome.errors.toStdString();
    // ended before the script went on: neither is left running, not even unreaped
    EXPECT_TRUE(FindProcessesRunning(Running(folder.game("L"))).isEmpty());
    EXPECT_TRUE(replaced.endedByKill());
    EXPECT_TRUE(current.endedByKill());
    EXPECT_EQ(FindProcessesRunning(Running(folder.other("L"))).size(), 1);
    EXPECT_EQ(FindProcessesRunning(Running(folder.game("bystander"))).size(), 1);
}

TEST(ScriptRunner, TaskkillNeverEndsTheRunnerItself) {
    GameFolder folder;
    CopyProgram(Runner, folder.game("runner"));
    WriteFile(folder.game("marker"), "x");
    WriteFile(folder.script(), "taskkill /IM runner /F\r\ndel \"marker\"\r\n");
    const Outcome outcome = RunScript(folder.script(), folder.game("runner"));
    EXPECT_EQ(outcome.exitCode, 0) << outcome.errors.toStdString();
    EXPECT_FALSE(Exists(folder.game("marker")));
}

// The whole restart: the running launcher ends, its file is replaced by the delivered one with the old
// mode, the new one starts from the launcher's folder, and the manifest and the script are gone.
TEST(ScriptRunner, RunsTheRestartScriptTheLauncherWrites) {
    GameFolder folder;
    CopyProgram("/bin/sleep", folder.game("orvane"));
    ::chmod(QFile::encodeName(folder.game("orvane")).constData(), 0750);
    StandIn launcher(folder.game("orvane"));
    MakeProgram(folder.game("orvane.New"), "#!/bin/sh\npwd > started.tmp\nmv started.tmp started.txt\n",
                0644);
    WriteFile(folder.game("updates.lst"), "[self]\r\n");
    orvane::WriteUpdateBat(folder.folder(), "orvane");

    const Outcome outcome = RunScript(folder.script());
    EXPECT_EQ(outcome.exitCode, 0) << outcome.errors.toStdString();
    EXPECT_TRUE(launcher.endedByKill());
    EXPECT_EQ(WaitForRecord(folder.game("started.txt")).trimmed(), QFile::encodeName(folder.folder()));
    EXPECT_EQ(ModeOf(folder.game("orvane")), 0750u);
    EXPECT_TRUE(ReadFile(folder.game("orvane")).startsWith("#!/bin/sh"));
    for (const char* gone : {"orvane.New", "updates.lst", "Update.bat"})
        EXPECT_FALSE(Exists(folder.game(gone))) << gone;
}

} // namespace
