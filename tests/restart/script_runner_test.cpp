// The runner as the launcher starts it: the real program on scripts in a temporary folder.
#include "restart/process_table.h"
#include "update/selfupdate.h"

#include "tests/support/testutil.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using orvane::script::FindProcessesByExeName;
using orvane::test::Exists;
using orvane::test::ReadFile;
using orvane::test::TempDir;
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

Outcome RunScriptText(const TempDir& dir, const QByteArray& text) {
    WriteFile(dir.file("Update.bat"), text);
    return RunScript(dir.file("Update.bat"));
}

// Names no other process on the machine has, so ending them cannot touch anyone else's.
QString UniqueName(const char* tag) {
    return QStringLiteral("orvtest-%1-%2").arg(QCoreApplication::applicationPid()).arg(tag);
}

void MakeProgram(const QString& path, const QByteArray& text, mode_t mode = 0755) {
    WriteFile(path, text);
    ::chmod(QFile::encodeName(path).constData(), mode);
}

void CopyProgram(const QString& from, const QString& to) {
    QDir().mkpath(QFileInfo(to).absolutePath());
    ASSERT_TRUE(QFile::copy(from, to));
    ::chmod(QFile::encodeName(to).constData(), 0755);
}

mode_t ModeOf(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

bool WaitFor(const QString& path) {
    QElapsedTimer timer;
    timer.start();
    while (!Exists(path) && timer.elapsed() < 10000)
        QThread::msleep(20);
    QThread::msleep(50); // let the writer finish its line
    return Exists(path);
}

// A long-running program started by this test under a file name of its choosing; ended when dropped.
class StandIn final {
public:
    explicit StandIn(const QString& program) {
        process_.start(program, {QStringLiteral("60")});
        process_.waitForStarted();
    }
    ~StandIn() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    QProcess& process() { return process_; }
    bool endedByKill() {
        return process_.waitForFinished(5000) && process_.exitStatus() == QProcess::CrashExit;
    }

private:
    QProcess process_;
};

TEST(ScriptRunner, DeletesNamedFilesInTheScriptsFolderAndIgnoresMissingOnes) {
    TempDir dir;
    for (const char* name : {"a", "b", "sub/c"})
        WriteFile(dir.file(name), "x");
    const QByteArray folder = QFile::encodeName(dir.path().chopped(1));
    const Outcome outcome = RunScriptText(dir, "del \"" + folder +
                                                   "\\a\"\r\n"
                                                   "del \"sub\\c\"\r\n"
                                                   "del \"missing\"\r\n"
                                                   "del \"" +
                                                   folder + "\\none\\missing\"\r\n");
    EXPECT_EQ(outcome.exitCode, 0) << outcome.errors.toStdString();
    EXPECT_FALSE(Exists(dir.file("a")));
    EXPECT_FALSE(Exists(dir.file("sub/c")));
    EXPECT_TRUE(Exists(dir.file("b")));
    EXPECT_TRUE(Exists(dir.file("Update.bat")));
}

TEST(ScriptRunner, AFailedCommandIsReportedAndTheNextOneStillRuns) {
    TempDir dir;
    WriteFile(dir.file("folder/kept"), "x");
    WriteFile(dir.file("a"), "x");
    const Outcome outcome =
        RunScriptText(dir, "del \"folder\"\r\nrename gone.New gone\r\nstart gone\r\ndel \"a\"\r\n");
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_TRUE(outcome.errors.contains("orvane-script: line 1: cannot delete"))
        << outcome.errors.toStdString();
    EXPECT_TRUE(outcome.errors.contains("orvane-script: line 2: cannot rename"));
    EXPECT_TRUE(outcome.errors.contains("orvane-script: line 3: cannot find"));
    EXPECT_TRUE(Exists(dir.file("folder/kept")));
    EXPECT_FALSE(Exists(dir.file("a")));
}

TEST(ScriptRunner, RefusedLineStopsTheWholeScript) {
    TempDir dir;
    WriteFile(dir.file("a"), "x");
    WriteFile(dir.file("b"), "x");
    const Outcome outcome = RunScriptText(dir, "del \"a\"\r\ncopy a c\r\ndel \"b\"\r\n");
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_EQ(outcome.errors, "orvane-script: line 2: unsupported command: copy a c\n");
    EXPECT_TRUE(Exists(dir.file("a")));
    EXPECT_TRUE(Exists(dir.file("b")));
}

TEST(ScriptRunner, MissingScriptIsReported) {
    TempDir dir;
    const Outcome outcome = RunScript(dir.file("none.bat"));
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_TRUE(outcome.errors.startsWith("orvane-script: cannot read"));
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
    TempDir dir;
    if (c.targetExists)
        MakeProgram(dir.file("L"), "old", c.targetMode);
    MakeProgram(dir.file("L.New"), "new", c.newMode);
    const QByteArray script =
        QByteArray(c.deleteTargetFirst ? "del \"" + QFile::encodeName(dir.path()) + "L\"\r\n" : "") +
        "rename L.New L\r\n";
    const Outcome outcome = RunScriptText(dir, script);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.errors.toStdString();
    EXPECT_EQ(ReadFile(dir.file("L")), "new");
    EXPECT_FALSE(Exists(dir.file("L.New")));
    EXPECT_EQ(ModeOf(dir.file("L")), c.expectedMode);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScriptRunnerRename,
                         ::testing::Values(RenameCase{"DeletedBefore", true, true, 0750, 0644, 0750},
                                           RenameCase{"ReplacedInPlace", true, false, 0700, 0644, 0700},
                                           RenameCase{"NothingReplaced", false, false, 0, 0640, 0750}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(ScriptRunner, StartsAProgramFromTheScriptsFolderInASessionOfItsOwn) {
    TempDir dir;
    MakeProgram(dir.file("rec"), "#!/bin/sh\n{ pwd; cut -d' ' -f6 /proc/$$/stat; } > started.tmp\n"
                                 "mv started.tmp started.txt\n");
    const Outcome outcome = RunScriptText(dir, "start rec\r\n");
    EXPECT_EQ(outcome.exitCode, 0) << outcome.errors.toStdString();
    ASSERT_TRUE(WaitFor(dir.file("started.txt")));
    const QList<QByteArray> lines = ReadFile(dir.file("started.txt")).split('\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[0], QFile::encodeName(dir.path().chopped(1)));
    EXPECT_NE(lines[1].toLong(), static_cast<long>(::getsid(0)));
}

TEST(ScriptRunner, TaskkillEndsOnlyTheProcessesItNamesAndPingWaitsForThem) {
    TempDir dir;
    const QString named = UniqueName("named");
    const QString other = UniqueName("other");
    CopyProgram("/bin/sleep", dir.file(named));
    CopyProgram("/bin/sleep", dir.file("sub/" + named));
    CopyProgram("/bin/sleep", dir.file(other));
    StandIn first(dir.file(named));
    StandIn second(dir.file("sub/" + named));
    StandIn bystander(dir.file(other));
    // a program whose file is gone (replaced under it) is still found by its name
    QFile::remove(dir.file("sub/" + named));
    ASSERT_EQ(FindProcessesByExeName(named).size(), 2);

    const Outcome outcome =
        RunScriptText(dir, ("taskkill /IM " + named + " /F\r\nping 127.0.0.1 -n 1 > nul\r\n").toUtf8());
    EXPECT_EQ(outcome.exitCode, 0) << outcome.errors.toStdString();
    // ended before the script went on: neither is left running, not even unreaped
    EXPECT_TRUE(FindProcessesByExeName(named).isEmpty());
    EXPECT_TRUE(first.endedByKill());
    EXPECT_TRUE(second.endedByKill());
    EXPECT_EQ(bystander.process().state(), QProcess::Running);
    EXPECT_EQ(FindProcessesByExeName(other).size(), 1);
}

TEST(ScriptRunner, TaskkillNeverEndsTheRunnerItself) {
    TempDir dir;
    const QString self = UniqueName("runner");
    CopyProgram(Runner, dir.file(self));
    WriteFile(dir.file("marker"), "x");
    WriteFile(dir.file("Update.bat"), ("taskkill /IM " + self + " /F\r\ndel \"marker\"\r\n").toUtf8());
    const Outcome outcome = RunScript(dir.file("Update.bat"), dir.file(self));
    EXPECT_EQ(outcome.exitCode, 0) << outcome.errors.toStdString();
    EXPECT_FALSE(Exists(dir.file("marker")));
}

// The whole restart: the running launcher ends, its file is replaced by the delivered one with the old
// mode, the new one starts from the launcher's folder, and the manifest and the script are gone.
TEST(ScriptRunner, RunsTheRestartScriptTheLauncherWrites) {
    TempDir dir;
    const QString name = UniqueName("launcher");
    CopyProgram("/bin/sleep", dir.file(name));
    ::chmod(QFile::encodeName(dir.file(name)).constData(), 0750);
    StandIn launcher(dir.file(name));
    MakeProgram(dir.file(name + ".New"), "#!/bin/sh\npwd > started.tmp\nmv started.tmp started.txt\n", 0644);
    WriteFile(dir.file("updates.lst"), "[self]\r\n");
    orvane::WriteUpdateBat(dir.path().chopped(1), name);

    const Outcome outcome = RunScript(dir.file("Update.bat"));
    EXPECT_EQ(outcome.exitCode, 0) << outcome.errors.toStdString();
    EXPECT_TRUE(launcher.endedByKill());
    ASSERT_TRUE(WaitFor(dir.file("started.txt")));
    EXPECT_EQ(ReadFile(dir.file("started.txt")).trimmed(), QFile::encodeName(dir.path().chopped(1)));
    EXPECT_EQ(ModeOf(dir.file(name)), 0750u);
    EXPECT_TRUE(ReadFile(dir.file(name)).startsWith("#!/bin/sh"));
    for (const QString& gone : {name + ".New", QStringLiteral("updates.lst"), QStringLiteral("Update.bat")})
        EXPECT_FALSE(Exists(dir.file(gone))) << gone.toStdString();
}

} // namespace
