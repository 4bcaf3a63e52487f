#include "update/install/selfupdate.h"

#include "tests/support/archives.h"
#include "tests/support/http_server.h"
#include "tests/support/pass_support.h"
#include "tests/support/test_data.h"
#include "tests/support/testutil.h"
#include "update/crypto/sha256.h"
#include "util/errors.h"
#include "util/runfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <QFileInfo>

#include <gtest/gtest.h>

#include "tests/support/qt_print.h"

#include <optional>
#include <sys/stat.h>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

using namespace orvane;
using namespace orvane::test;

namespace {

// The launcher's folder as the script names it: no trailing "/".
QString Folder(const TempDir& dir) {
    return dir.path().chopped(1);
}

TEST(WriteUpdateBat, WithNewLauncherWritesEightLinesEndingInCrLf) {
    TempDir dir;
    WriteFile(dir.file("L.exe.New"), "new");
    WriteUpdateBat(Folder(dir), "L.exe");
    // named with backslashes on Windows, as the command interpreter names folders
    const QByteArray folder = QFile::encodeName(QDir::toNativeSeparators(Folder(dir)));
    EXPECT_EQ(ReadFile(dir.file("Update.bat")), "@echo off\r\n"
                                                "taskkill /IM L.exe /F\r\n"
                                                "ping 127.0.0.1 -n 1 > nul\r\n"
                                                "del \"" +
                                                    folder +
                                                    "\\updates.lst\"\r\n"
                                                    "del \"" +
                                                    folder +
                                                    "\\L.exe\"\r\n"
                                                    "rename L.exe.New L.exe\r\n"
                                                    "start L.exe\r\n"
                                                    "del \"Update.bat\"\r\n");
}

TEST(WriteUpdateBat, WithoutNewLauncherWritesFiveLines) {
    TempDir dir;
    WriteFile(dir.file("L.exe"), "old");
    // a trailing "/" on the folder and an existing script change nothing
    WriteFile(dir.file("Update.bat"), "stale script that is much longer than the new one\r\n");
    WriteUpdateBat(dir.path(), "L.exe");
    EXPECT_EQ(ReadFile(dir.file("Update.bat")), "@echo off\r\n"
                                                "taskkill /IM L.exe /F\r\n"
                                                "ping 127.0.0.1 -n 1 > nul\r\n"
                                                "start L.exe\r\n"
                                                "del \"Update.bat\"\r\n");
}

TEST(WriteUpdateBat, NewFileIsLookedForUnderTheExactName) {
#ifdef Q_OS_WIN
    GTEST_SKIP() << "names that differ only in letter case are one file on Windows, where the script's "
                    "rename finds the new launcher in any case";
#endif
    TempDir dir;
    WriteFile(dir.file("L.exe.new"), "other case");
    WriteFile(dir.file("l.exe.New"), "other case");
    WriteUpdateBat(Folder(dir), "L.exe");
    EXPECT_FALSE(ReadFile(dir.file("Update.bat")).contains("rename"));
}

TEST(WriteUpdateBat, RootFolderKeepsItsSlash) {
    const QByteArray root = QDir::toNativeSeparators(QStringLiteral("/")).toLatin1();
    EXPECT_TRUE(UpdateBatText("/", "L", true).contains("del \"" + root + "\\updates.lst\"\r\n"));
    EXPECT_TRUE(UpdateBatText("/", "L", true).contains("del \"" + root + "\\L\"\r\n"));
}

struct Refused {
    const char* label;
    QString folderSuffix; // appended to a real folder
    QString name;
};

class WriteUpdateBatRefuses : public ::testing::TestWithParam<Refused> {};

// Each of these would change what the script does: another command, a path cut short, a file elsewhere.
TEST_P(WriteUpdateBatRefuses, AndWritesNoScript) {
    TempDir dir;
    const QString folder = Folder(dir) + GetParam().folderSuffix;
    EXPECT_THROW(WriteUpdateBat(folder, GetParam().name), Error);
    EXPECT_FALSE(Exists(dir.file("Update.bat")));
    EXPECT_FALSE(Exists(folder + "/Update.bat"));
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteUpdateBatRefuses,
                         ::testing::Values(Refused{"NameWithFolder", "", "sub/L.exe"},
                                           Refused{"NameWithAmpersand", "", "L&x.exe"},
                                           Refused{"EmptyName", "", ""},
                                           Refused{"LineBreakInFolder", "\r\nstart evil", "L.exe"},
                                           Refused{"QuoteInFolder", "/a\"b", "L.exe"}),
                         [](const auto& info) { return std::string(info.param.label); });

#ifdef Q_OS_WIN
// The script as the system's command interpreter runs it, in a folder whose name has letters that the
// ANSI and the OEM code pages write as different bytes: each path in it reaches the interpreter as the
// folder is named. The launchers are copies of a small system program, which `start` runs harmlessly.
TEST(WriteUpdateBat, TheInterpreterSwapsTheLauncherInAFolderWithAccentedLetters) {
    const CurrentFolderGuard current;
    TempDir dir;
    const QString game = dir.file(QStringLiteral("Caf\u00e9 \u00e0 la cr\u00e8me"));
    ASSERT_TRUE(QDir().mkpath(game));
    wchar_t system[MAX_PATH] = {};
    const UINT length = ::GetSystemDirectoryW(system, MAX_PATH);
    const QByteArray program = ReadFile(QString::fromWCharArray(system, int(length)) + "\\hostname.exe");
    WriteFile(game + "/L.exe", program);
    WriteFile(game + "/L.exe.New", program + "delivered launcher"); // bytes after the image are ignored
    WriteFile(game + "/updates.lst", "[files]\r\n");
    WriteUpdateBat(game, "L.exe");
    RunFile(game + "/Update.bat", ScriptRunnerPath());
    EXPECT_TRUE(WaitUntil([&] { return !Exists(game + "/Update.bat"); }, 20000)) << "the script did not end";
    EXPECT_FALSE(Exists(game + "/updates.lst"));
    EXPECT_EQ(ReadFile(game + "/L.exe"), program + "delivered launcher");
    EXPECT_FALSE(Exists(game + "/L.exe.New"));
}

// A folder the interpreter's code page cannot name is refused: the script would name another one.
TEST(WriteUpdateBat, AFolderTheInterpreterCannotNameIsRefused) {
    TempDir dir;
    const QString game = dir.file(QStringLiteral("Game \U0001F600"));
    WriteFile(game + "/L.exe.New", "new"); // the script names the folder when it swaps the launcher
    try {
        WriteUpdateBat(game, "L.exe");
        ADD_FAILURE() << "no error raised";
    } catch (const IoError& error) {
        ADD_FAILURE() << "refused as a failed write: " << error.what();
    } catch (const Error& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("cannot be named in a script"))) << error.what();
    }
    EXPECT_FALSE(Exists(game + "/Update.bat"));
}
#endif

TEST(WriteUpdateBat, UnwritableFolderRaisesIoError) {
    TempDir dir;
    EXPECT_THROW(WriteUpdateBat(dir.file("missing"), "L.exe"), IoError);
}

// The nine characters 123456789 have the CRC-32 3421780262.
const QByteArray Current = "123456789";
const QString CurrentCrc = QStringLiteral("3421780262");
const QString Entry = QStringLiteral("L.exe|3421780262|2048");

// The stand-in restart-script runner and what it records: the script it was asked to run, one line.
// On Windows the runner is started as the command interpreter is, "<runner> /d /s /c "<script>"", and
// the script is named with backslashes.
#ifdef Q_OS_WIN
const QString Runner = QStringLiteral("runner.bat");
const QByteArray RunnerText = "@echo %~4>>\"%~f0.record\"\r\n";
QByteArray RunnerRecord(const QString& script) {
    return QDir::toNativeSeparators(script).toUtf8() + "\r\n";
}
#else
const QString Runner = QStringLiteral("runner.sh");
const QByteArray RunnerText = "#!/bin/sh\necho \"$1\" >> \"$0.record\"\n";
QByteArray RunnerRecord(const QString& script) {
    return script.toUtf8() + "\n";
}
#endif
const QString RunnerRecordFile = Runner + QStringLiteral(".record");

// The launch pass of a launcher called L.exe, with a stand-in restart-script runner that records what
// it was asked to run.
class SelfUpdateTest : public ::testing::Test, public PassFixture {
protected:
    SelfUpdateTest() {
        config.launcherName = QStringLiteral("L.exe");
        config.scriptRunner = game.file(Runner);
        WriteProgram(config.scriptRunner, RunnerText);
    }

    // The manifest names the launcher and one start-up file, so the test sees whether the pass went on.
    void WriteSelfEntry(const QString& entry) {
        WriteManifest({Publish(QStringLiteral("game.dat"), "game")},
                      entry.isEmpty() ? QString() : QStringLiteral("[self]\nIAM=%1\n").arg(entry));
    }

    bool StartUpPassRan() const { return Exists(Local(QStringLiteral("game.dat"))); }
    QStringList SelfRequests() const { return server.requests().filter(QStringLiteral("L.exe")); }

    // Nothing staged, written or started.
    void ExpectNothingStaged() const {
        EXPECT_FALSE(Exists(Local(QStringLiteral("Update.bat"))));
        EXPECT_FALSE(Exists(Local(QStringLiteral("L.exe.New"))));
        EXPECT_FALSE(Exists(Local(RunnerRecordFile)));
    }
};

TEST_F(SelfUpdateTest, CurrentLauncherIsLeftAlone) {
    WriteFile(Local(QStringLiteral("L.exe")), Current);
    WriteSelfEntry(Entry);
    const PassResult result = RunLaunchPass();
    EXPECT_TRUE(result.error.isEmpty());
    EXPECT_TRUE(SelfRequests().isEmpty());
    EXPECT_FALSE(record.selfUpdateShown);
    EXPECT_TRUE(record.calls.contains(QStringLiteral("file:0/2048")));
    EXPECT_EQ(record.callsStartingWith(QStringLiteral("busy:")),
              QStringList({"busy:0", "busy:1", "busy:0", "busy:1", "busy:0"}));
    EXPECT_TRUE(StartUpPassRan());
    ExpectNothingStaged();
}

class SelfUpdateReplaces : public SelfUpdateTest,
                           public ::testing::WithParamInterface<std::optional<QByteArray>> {};

TEST_P(SelfUpdateReplaces, ThroughTheRestartScript) {
    if (GetParam())
        WriteFile(Local(QStringLiteral("L.exe")), *GetParam());
    WriteArchive(served.file(QStringLiteral("L.exe.7z")), {{QStringLiteral("L.exe.New"), Current}});
    WriteSelfEntry(Entry.section(u'|', 0, 1) + QStringLiteral("|9"));
    const PassResult result = RunLaunchPass();
    EXPECT_TRUE(result.error.isEmpty()) << result.error.toStdString();
    EXPECT_EQ(SelfRequests(), QStringList{"/L.exe.7z"});
    EXPECT_TRUE(record.selfUpdateShown);
    EXPECT_EQ(ReadFile(Local(QStringLiteral("L.exe.New"))), Current);
    EXPECT_EQ(ReadFile(Local(QStringLiteral("Update.bat"))), UpdateBatText(Folder(game), "L.exe", true));
    EXPECT_FALSE(Exists(Local(QStringLiteral("L.exe.utmp"))));
    EXPECT_EQ(WaitForRecord(Local(RunnerRecordFile)), RunnerRecord(Local(QStringLiteral("Update.bat"))));
    EXPECT_TRUE(StartUpPassRan()) << "the launcher runs on until the script ends it";
}

// A launcher whose file is missing fetches the one the entry names all the same.
INSTANTIATE_TEST_SUITE_P(Cases, SelfUpdateReplaces,
                         ::testing::Values(std::optional<QByteArray>("old"), std::nullopt),
                         [](const auto& info) {
                             return info.param ? "DifferentLauncher" : "MissingLauncher";
                         });

// Archives made on Windows name the new launcher in any letter case; it is staged under the name the
// restart script renames, and the size field (the archive's bytes) is not the file's.
TEST_F(SelfUpdateTest, ANewLauncherNamedInOtherCaseIsStaged) {
    WriteFile(Local(QStringLiteral("L.exe")), "old");
    WriteArchive(served.file(QStringLiteral("L.exe.7z")), {{QStringLiteral("l.EXE.NEW"), Current}});
    WriteSelfEntry(Entry.section(u'|', 0, 1) + u'|' +
                   QString::number(QFileInfo(served.file(QStringLiteral("L.exe.7z"))).size()));
    const PassResult result = RunLaunchPass();
    EXPECT_TRUE(result.error.isEmpty()) << result.error.toStdString();
    EXPECT_EQ(ReadFile(Local(QStringLiteral("L.exe.New"))), Current);
    EXPECT_EQ(ReadFile(Local(QStringLiteral("Update.bat"))), UpdateBatText(Folder(game), "L.exe", true));
    WaitForRecord(Local(RunnerRecordFile));
    EXPECT_EQ(Leftovers({QStringLiteral("L.exe"), QStringLiteral("L.exe.New"), QStringLiteral("Update.bat"),
                         Runner, RunnerRecordFile, QStringLiteral("game.dat")}),
              QStringList());
}

struct WrongDelivery {
    const char* label;
    QString entry;
    QList<ArchiveItem> items;
    QStringList inMessage;
};

class SelfUpdateRefuses : public SelfUpdateTest, public ::testing::WithParamInterface<WrongDelivery> {};

// The script is written only for the launcher the list names: anything else would be started in its
// place, or restarted and fetched again at every start.
TEST_P(SelfUpdateRefuses, ADeliveryThatDoesNotMatch) {
    WriteFile(Local(QStringLiteral("L.exe")), "old");
    WriteArchive(served.file(QStringLiteral("L.exe.7z")), GetParam().items);
    WriteSelfEntry(GetParam().entry);
    const PassResult result = RunLaunchPass();
    for (const QString& part : GetParam().inMessage)
        EXPECT_TRUE(result.error.contains(part))
            << result.error.toStdString() << " lacks " << part.toStdString();
    EXPECT_FALSE(record.busy);
    EXPECT_EQ(ReadFile(Local(QStringLiteral("L.exe"))), "old");
    EXPECT_FALSE(Exists(Local(QStringLiteral("L.exe.utmp"))));
    EXPECT_FALSE(StartUpPassRan()) << "a failed self-update starts no pass";
    ExpectNothingStaged();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SelfUpdateRefuses,
    ::testing::Values(
        WrongDelivery{
            "OtherContent", "L.exe|3421780262|5", {{"L.exe.New", "other"}}, {"L.exe.New", CurrentCrc}},
        WrongDelivery{"NoNewFile", Entry, {{"readme.txt", "x"}}, {"L.exe.New"}},
        WrongDelivery{
            "ASecondItem", "L.exe|3421780262|9", {{"L.exe.New", Current}, {"orvane-script", "x"}}, {}},
        // a checksum written with a leading zero never equals a computed one
        WrongDelivery{
            "LeadingZeroChecksum", "L.exe|03421780262|9", {{"L.exe.New", Current}}, {"03421780262"}},
        WrongDelivery{"NotAnArchive", Entry, {}, {}}),
    [](const auto& info) { return std::string(info.param.label); });

// The new launcher is fetched as a pass's archives are: from a mirror when the update folder lacks it.
TEST_F(SelfUpdateTest, TheNewLauncherComesFromAMirrorWhenTheUpdateFolderLacksIt) {
    WriteFile(Local(QStringLiteral("L.exe")), "old");
    TempDir mirrored;
    WriteArchive(mirrored.file(QStringLiteral("L.exe.7z")), {{QStringLiteral("L.exe.New"), Current}});
    const TestHttpServer mirror(mirrored.path());
    config.mirrors = {mirror.url()};
    WriteSelfEntry(Entry.section(u'|', 0, 1) + QStringLiteral("|9"));
    const PassResult result = RunLaunchPass();
    EXPECT_TRUE(result.error.isEmpty()) << result.error.toStdString();
    EXPECT_EQ(SelfRequests(), QStringList{"/L.exe.7z"}) << "the update folder is asked first";
    EXPECT_EQ(mirror.requests().filter(QStringLiteral("L.exe")), QStringList{"/L.exe.7z"});
    EXPECT_EQ(ReadFile(Local(QStringLiteral("L.exe.New"))), Current);
    EXPECT_EQ(WaitForRecord(Local(RunnerRecordFile)), RunnerRecord(Local(QStringLiteral("Update.bat"))));
}

TEST_F(SelfUpdateTest, StoppingDuringTheDownloadEndsTheCheckThere) {
    WriteFile(Local(QStringLiteral("L.exe")), "old");
    WriteArchive(served.file(QStringLiteral("L.exe.7z")), {{QStringLiteral("L.exe.New"), Noise(256 * 1024)}});
    WriteSelfEntry(QStringLiteral("L.exe|1|262144"));
    UseUpdatesUrl(server.url(QStringLiteral("drip/25600/")));
    session().startLaunchPass();
    ASSERT_TRUE(WaitUntil([&] { return Exists(Local(QStringLiteral("L.exe.utmp"))); }));
    session().stop();
    session().wait();
    ExpectNothingStaged();
    EXPECT_FALSE(StartUpPassRan());
}

// With a [sha256] section the new launcher's archive and file must match it before the script is
// written; the CRC-32 alone would take any file made to have the same one.
class SelfUpdateHashed : public SelfUpdateTest {
protected:
    QString Hashes(const QString& archive, const QByteArray& content) const {
        const QByteArray bytes = ReadFile(served.file(archive));
        return QStringLiteral("%1|%2|%3")
            .arg(bytes.size())
            .arg(QString::fromLatin1(Sha256::of(bytes).toHex()),
                 QString::fromLatin1(Sha256::of(content).toHex()));
    }
    // The launcher entry for `Current`, its file's hash taken from `signedContent`.
    void WriteHashedEntry(const QByteArray& signedContent) {
        const QString gameEntry = Publish(QStringLiteral("game.dat"), "game");
        WriteArchive(served.file(QStringLiteral("L.exe.7z")), {{QStringLiteral("L.exe.New"), Current}});
        WriteManifest({gameEntry}, QStringLiteral("[self]\nIAM=L.exe|3421780262|9\n[sha256]\nF1=%1\nIAM=%2\n")
                                       .arg(Hashes(QStringLiteral("game.dat.7z"), "game"),
                                            Hashes(QStringLiteral("L.exe.7z"), signedContent)));
    }
};

TEST_F(SelfUpdateHashed, TheSignedLauncherIsStaged) {
    WriteFile(Local(QStringLiteral("L.exe")), "old");
    WriteHashedEntry(Current);
    const PassResult result = RunLaunchPass();
    EXPECT_TRUE(result.error.isEmpty()) << result.error.toStdString();
    EXPECT_EQ(ReadFile(Local(QStringLiteral("L.exe.New"))), Current);
    EXPECT_TRUE(Exists(Local(QStringLiteral("Update.bat"))));
    EXPECT_TRUE(StartUpPassRan());
}

// With [release] objects the launcher's archive is its immutable object; its legacy name, which a later
// release overwrites, is not asked for.
TEST_F(SelfUpdateHashed, TheLauncherComesFromItsObject) {
    WriteFile(Local(QStringLiteral("L.exe")), "old");
    const QString gameEntry = Publish(QStringLiteral("game.dat"), "game");
    WriteArchive(served.file(QStringLiteral("L.exe.7z")), {{QStringLiteral("L.exe.New"), Current}});
    const QByteArray archive = ReadFile(served.file(QStringLiteral("L.exe.7z")));
    const QString sha = QString::fromLatin1(Sha256::of(archive).toHex());
    const QString object = QStringLiteral("objects/%1/%2.7z").arg(sha.left(2), sha);
    QDir().mkpath(served.file(QStringLiteral("objects/") + sha.left(2)));
    ASSERT_TRUE(QFile::rename(served.file(QStringLiteral("L.exe.7z")), served.file(object)));
    WriteManifest({gameEntry},
                  QStringLiteral("[self]\nIAM=L.exe|3421780262|9\n[sha256]\nF1=%1\nIAM=%2|%3|%4\n"
                                 "[release]\nformat=1\nserial=5\nobjects=objects/\n")
                      .arg(Hashes(QStringLiteral("game.dat.7z"), "game"))
                      .arg(archive.size())
                      .arg(sha, QString::fromLatin1(Sha256::of(Current).toHex())));
    const PassResult result = RunLaunchPass();
    EXPECT_TRUE(result.error.isEmpty()) << result.error.toStdString();
    EXPECT_EQ(ReadFile(Local(QStringLiteral("L.exe.New"))), Current);
    // the launcher first; then game.dat, from its object too (not served here)
    EXPECT_EQ(server.requests().filter(QStringLiteral("/objects/")).value(0), QStringLiteral("/") + object);
    EXPECT_TRUE(SelfRequests().isEmpty());
}

TEST_F(SelfUpdateHashed, ALauncherOtherThanTheSignedOneIsNotStaged) {
    WriteFile(Local(QStringLiteral("L.exe")), "old");
    WriteHashedEntry("another launcher");
    const PassResult result = RunLaunchPass();
    EXPECT_TRUE(result.error.contains(QStringLiteral("SHA-256"))) << result.error.toStdString();
    EXPECT_EQ(ReadFile(Local(QStringLiteral("L.exe"))), "old");
    EXPECT_FALSE(Exists(Local(QStringLiteral("L.exe.New.utmp"))));
    ExpectNothingStaged();
}

TEST_F(SelfUpdateHashed, AnArchiveLongerThanTheSignedOneIsCut) {
    WriteFile(Local(QStringLiteral("L.exe")), "old");
    WriteHashedEntry(Current);
    UseUpdatesUrl(server.url(QStringLiteral("a/long/1/")));
    const PassResult result = RunLaunchPass();
    EXPECT_TRUE(result.error.contains(QStringLiteral("longer"))) << result.error.toStdString();
    EXPECT_FALSE(Exists(Local(QStringLiteral("L.exe.utmp"))));
    ExpectNothingStaged();
}

struct EntryCase {
    const char* label;
    QString entry;
    bool error;
};

class SelfUpdateEntry : public SelfUpdateTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(SelfUpdateEntry, FetchesNothing) {
    WriteArchive(served.file(QStringLiteral("L.exe.7z")), {{QStringLiteral("L.exe.New"), Current}});
    WriteSelfEntry(GetParam().entry);
    const PassResult result = RunLaunchPass();
    EXPECT_EQ(!result.error.isEmpty(), GetParam().error) << result.error.toStdString();
    EXPECT_TRUE(SelfRequests().isEmpty());
    EXPECT_FALSE(record.selfUpdateShown);
    EXPECT_FALSE(record.busy);
    EXPECT_EQ(StartUpPassRan(), !GetParam().error);
    ExpectNothingStaged();
}

INSTANTIATE_TEST_SUITE_P(Cases, SelfUpdateEntry,
                         ::testing::Values(EntryCase{"Empty", "", false},
                                           EntryCase{"TwoFields", "L.exe|3421780262", true},
                                           EntryCase{"EmptyMiddleField", "L.exe||2048", true},
                                           EntryCase{"NegativeSize", "L.exe|1|-1", true},
                                           EntryCase{"SizeNotANumber", "L.exe|1|big", true},
                                           EntryCase{"NameWithFolder", "sub\\L.exe|1|2", false},
                                           EntryCase{"NameWithAmpersand", "L&x.exe|1|2", false},
                                           // only this launcher is ever replaced
                                           EntryCase{"AnotherProgram", "pwn.sh|1|2", false},
                                           EntryCase{"TheScriptItself", "Update.bat|1|2", false}),
                         [](const auto& info) { return std::string(info.param.label); });

// The whole restart as a player's machine runs it: the launch pass fetches the new launcher, and the
// script, run by the real runner, ends the running launcher and starts the delivered one in its place.
TEST(SelfUpdateRestart, RestartsIntoTheDeliveredLauncher) {
#ifdef Q_OS_WIN
    GTEST_SKIP() << "the restart through orvane-script, the Linux build's runner";
#endif
    PassFixture fixture;
    // a name no other process has
    const QString name = QStringLiteral("orvtest-%1-launcher").arg(QCoreApplication::applicationPid());
    fixture.config.launcherName = name;
    const TempDir& app = fixture.game;
    ASSERT_TRUE(QFile::copy("/bin/sleep", app.file(name)));
    ::chmod(QFile::encodeName(app.file(name)).constData(), 0750);
    QProcess running;
    running.start(app.file(name), {"60"});
    ASSERT_TRUE(running.waitForStarted());

    const QByteArray fresh = "#!/bin/sh\npwd > started.tmp\nmv started.tmp started.txt\n";
    WriteArchive(fixture.served.file(name + ".7z"), {{name + ".New", fresh}});
    fixture.WriteManifest({},
                          QStringLiteral("[self]\nIAM=%1|%2|%3\n").arg(name, Crc(fresh)).arg(fresh.size()));
    const PassResult result = fixture.RunLaunchPass();
    EXPECT_TRUE(result.error.isEmpty()) << result.error.toStdString();

    // the pass's own event loop may already have seen it end
    EXPECT_TRUE(WaitUntil([&] { return running.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(running.exitStatus(), QProcess::CrashExit);
    ASSERT_FALSE(WaitForRecord(app.file("started.txt")).isEmpty());
    EXPECT_EQ(ReadFile(app.file("started.txt")).trimmed(), QFile::encodeName(Folder(app)));
    EXPECT_EQ(ReadFile(app.file(name)), fresh);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(app.file(name)).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0750u);
    for (const QString& gone : {name + ".New", name + ".utmp", QStringLiteral("updates.lst")})
        EXPECT_FALSE(Exists(app.file(gone))) << gone.toStdString();
    EXPECT_TRUE(WaitUntil([&] { return !Exists(app.file("Update.bat")); }, 10000));
}

} // namespace
