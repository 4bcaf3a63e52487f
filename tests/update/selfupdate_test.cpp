#include "update/selfupdate.h"

#include "tests/support/archives.h"
#include "util/errors.h"
#include "tests/support/http_server.h"
#include "tests/support/pass_support.h"
#include "tests/support/recording_surface.h"
#include "util/runfile.h"
#include "tests/support/test_data.h"
#include "tests/support/testutil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include "tests/support/qt_print.h"

#include <optional>
#include <sys/stat.h>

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
    const QByteArray folder = QFile::encodeName(Folder(dir));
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
    TempDir dir;
    WriteFile(dir.file("L.exe.new"), "other case");
    WriteFile(dir.file("l.exe.New"), "other case");
    WriteUpdateBat(Folder(dir), "L.exe");
    EXPECT_FALSE(ReadFile(dir.file("Update.bat")).contains("rename"));
}

TEST(WriteUpdateBat, RootFolderKeepsItsSlash) {
    EXPECT_TRUE(UpdateBatText("/", "L", true).contains("del \"/\\updates.lst\"\r\n"));
    EXPECT_TRUE(UpdateBatText("/", "L", true).contains("del \"/\\L\"\r\n"));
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

TEST(WriteUpdateBat, UnwritableFolderRaisesIoError) {
    TempDir dir;
    EXPECT_THROW(WriteUpdateBat(dir.file("missing"), "L.exe"), IoError);
}

// The nine characters 123456789 have the CRC-32 3421780262.
const QByteArray Current = "123456789";
const QString CurrentCrc = QStringLiteral("3421780262");
const QString Entry = QStringLiteral("L.exe|3421780262|2048");
const QStringList ButtonsBack = {"play:1", "fullcheck:1", "repaint"};

class CheckSelfUpdateTest : public ::testing::Test {
protected:
    void SetUp() override { SetUpPassState(state, app.path(), server.url()); }

    void WriteSelfEntry(const QString& entry) {
        WriteFile(app.file("updates.lst"),
                  ("[files]\r\nfcount=0\r\n[self]\r\nIAM=" + entry + "\r\n").toUtf8());
    }

    void Run() {
        CheckSelfUpdate(state, surface, context, [this](const QString& script) { started << script; });
    }

    // Runs the check expecting an Error; returns its message.
    QString RunFailing() {
        try {
            Run();
        } catch (const Error& e) {
            return e.message();
        }
        ADD_FAILURE() << "no error";
        return {};
    }

    QStringList LastCalls(qsizetype count) const { return surface.calls.mid(surface.calls.size() - count); }

    // Nothing fetched, nothing written or started, the check stays pending.
    void ExpectNothingStaged() const {
        EXPECT_FALSE(Exists(app.file("Update.bat")));
        EXPECT_TRUE(started.isEmpty());
        EXPECT_EQ(state.SelfUpdateState, 1);
    }

    TempDir app;
    TempDir served;
    TestHttpServer server{served.path()};
    SharedState state;
    RecordingSurface surface;
    DirectFileGauge gauge{surface};
    DownloadContext context{state.StopRequest, gauge, QStringLiteral("orvane-test")};
    QStringList started;
};

TEST_F(CheckSelfUpdateTest, CurrentLauncherIsLeftAlone) {
    WriteFile(app.file("L.exe"), Current);
    WriteSelfEntry(Entry);
    Run();
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(surface.calls, QStringList({"play:0", "fullcheck:0", "max:file:2048"}) + ButtonsBack);
    EXPECT_EQ(state.SettingsList->value(2), Entry);
    ExpectNothingStaged();
}

class CheckSelfUpdateReplaces : public CheckSelfUpdateTest,
                                public ::testing::WithParamInterface<std::optional<QByteArray>> {};

TEST_P(CheckSelfUpdateReplaces, ThroughTheRestartScript) {
    if (GetParam())
        WriteFile(app.file("L.exe"), *GetParam());
    WriteArchive(served.file("L.exe.7z"), {{"L.exe.New", Current}});
    WriteSelfEntry(Entry);
    Run();
    EXPECT_EQ(server.requests(), QStringList{"/L.exe.7z"});
    EXPECT_TRUE(surface.calls.contains("notice:1"));
    EXPECT_TRUE(surface.calls.contains("max:file:2048"));
    EXPECT_EQ(LastCalls(3), ButtonsBack);
    EXPECT_EQ(ReadFile(app.file("L.exe.New")), Current);
    EXPECT_EQ(ReadFile(app.file("Update.bat")), UpdateBatText(state.ExeDir, "L.exe", true));
    EXPECT_FALSE(Exists(app.file("L.exe.utmp")));
    EXPECT_EQ(started, QStringList{app.file("Update.bat")});
    EXPECT_EQ(state.SelfUpdateState, 0);
}

// A launcher running under another file name fetches the one the entry names all the same.
INSTANTIATE_TEST_SUITE_P(Cases, CheckSelfUpdateReplaces,
                         ::testing::Values(std::optional<QByteArray>("old"), std::nullopt),
                         [](const auto& info) {
                             return info.param ? "DifferentLauncher" : "MissingLauncher";
                         });

struct WrongDelivery {
    const char* label;
    QString entry;
    QList<ArchiveItem> items;
    QStringList inMessage;
};

class CheckSelfUpdateRefuses : public CheckSelfUpdateTest,
                               public ::testing::WithParamInterface<WrongDelivery> {};

// The script is written only for the launcher the list names: anything else would be restarted and
// fetched again at every start.
TEST_P(CheckSelfUpdateRefuses, ADeliveredLauncherThatDoesNotMatch) {
    WriteFile(app.file("L.exe"), "old");
    WriteArchive(served.file("L.exe.7z"), GetParam().items);
    WriteSelfEntry(GetParam().entry);
    const QString message = RunFailing();
    for (const QString& part : GetParam().inMessage)
        EXPECT_TRUE(message.contains(part)) << message.toStdString() << " lacks " << part.toStdString();
    EXPECT_EQ(LastCalls(3), ButtonsBack);
    EXPECT_EQ(ReadFile(app.file("L.exe")), "old");
    ExpectNothingStaged();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CheckSelfUpdateRefuses,
    ::testing::Values(WrongDelivery{"OtherContent",
                                    Entry,
                                    {{"L.exe.New", "other"}},
                                    {"L.exe.New", Crc("other"), CurrentCrc}},
                      WrongDelivery{"NoNewFile", Entry, {{"readme.txt", "x"}}, {"L.exe.New", CurrentCrc}},
                      // a checksum written with a leading zero never equals a computed one
                      WrongDelivery{"LeadingZeroChecksum",
                                    "L.exe|03421780262|2048",
                                    {{"L.exe.New", Current}},
                                    {"L.exe.New", CurrentCrc, "03421780262"}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(CheckSelfUpdateTest, ArchiveThatCannotBeReadRaisesAndKeepsTheDownload) {
    WriteFile(served.file("L.exe.7z"), "<html>not found</html>");
    WriteSelfEntry(Entry);
    EXPECT_THROW(Run(), Error);
    EXPECT_EQ(ReadFile(app.file("L.exe.utmp")), "<html>not found</html>");
    EXPECT_EQ(LastCalls(3), ButtonsBack);
    ExpectNothingStaged();
}

TEST_F(CheckSelfUpdateTest, MissingArchiveRaises) {
    WriteSelfEntry(Entry);
    EXPECT_THROW(Run(), Error);
    EXPECT_EQ(server.requests(), QStringList{"/L.exe.7z"});
    ExpectNothingStaged();
}

TEST_F(CheckSelfUpdateTest, ClosingDuringTheDownloadEndsTheCheckThere) {
    WriteFile(app.file("L.exe"), "old");
    WriteArchive(served.file("L.exe.7z"), {{"L.exe.New", Noise(256 * 1024)}});
    WriteSelfEntry(Entry);
    surface.OnProcessEvents = [this] { state.StopRequest = true; };
    Run();
    EXPECT_FALSE(Exists(app.file("L.exe.New")));
    EXPECT_FALSE(surface.calls.contains("play:1"));
    EXPECT_FALSE(surface.calls.contains("fullcheck:1"));
    ExpectNothingStaged();
}

enum class Raises { Nothing, Index, Convert };

struct UnusableEntry {
    const char* label;
    QString entry;
    Raises raises;
};

class CheckSelfUpdateEntry : public CheckSelfUpdateTest,
                             public ::testing::WithParamInterface<UnusableEntry> {};

TEST_P(CheckSelfUpdateEntry, FetchesNothing) {
    WriteArchive(served.file("L.exe.7z"), {{"L.exe.New", Current}});
    WriteSelfEntry(GetParam().entry);
    Raises raised = Raises::Nothing;
    try {
        Run();
    } catch (const IndexError&) {
        raised = Raises::Index;
    } catch (const ConvertError&) {
        raised = Raises::Convert;
    }
    EXPECT_EQ(raised, GetParam().raises);
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(state.SettingsList->value(2, "absent"), GetParam().entry);
    EXPECT_EQ(LastCalls(3), ButtonsBack);
    EXPECT_FALSE(surface.calls.contains("notice:1"));
    ExpectNothingStaged();
}

INSTANTIATE_TEST_SUITE_P(Cases, CheckSelfUpdateEntry,
                         ::testing::Values(UnusableEntry{"Empty", "", Raises::Nothing},
                                           UnusableEntry{"TwoFields", "L.exe|3421780262", Raises::Index},
                                           UnusableEntry{"EmptyMiddleField", "L.exe||2048", Raises::Index},
                                           UnusableEntry{"NegativeSize", "L.exe|1|-1", Raises::Convert},
                                           UnusableEntry{"SizeNotANumber", "L.exe|1|big", Raises::Convert},
                                           UnusableEntry{"NameWithFolder", "sub\\L.exe|1|2", Raises::Nothing},
                                           UnusableEntry{"NameWithAmpersand", "L&x.exe|1|2",
                                                         Raises::Nothing}),
                         [](const auto& info) { return std::string(info.param.label); });

// The whole restart as a player's machine runs it: the check fetches the new launcher, and the script,
// run by the real runner, ends the running launcher and starts the delivered one in its place.
TEST_F(CheckSelfUpdateTest, RestartsIntoTheDeliveredLauncher) {
    // a name no other process has, since the script ends every process of that name
    const QString name = QStringLiteral("orvtest-%1-launcher").arg(QCoreApplication::applicationPid());
    ASSERT_TRUE(QFile::copy("/bin/sleep", app.file(name)));
    ::chmod(QFile::encodeName(app.file(name)).constData(), 0750);
    QProcess running;
    running.start(app.file(name), {"60"});
    ASSERT_TRUE(running.waitForStarted());

    const QByteArray fresh = "#!/bin/sh\npwd > started.tmp\nmv started.tmp started.txt\n";
    WriteArchive(served.file(name + ".7z"), {{name + ".New", fresh}});
    WriteSelfEntry(QStringLiteral("%1|%2|%3").arg(name, Crc(fresh)).arg(fresh.size()));
    CheckSelfUpdate(state, surface, context, [](const QString& script) {
        RunFile(script, QStringLiteral(ORVANE_BIN_DIR "/orvane-script"));
    });

    EXPECT_TRUE(running.waitForFinished(10000));
    EXPECT_EQ(running.exitStatus(), QProcess::CrashExit);
    QElapsedTimer timer;
    timer.start();
    while (!Exists(app.file("started.txt")) && timer.elapsed() < 10000)
        QThread::msleep(20);
    ASSERT_TRUE(Exists(app.file("started.txt")));
    EXPECT_EQ(ReadFile(app.file("started.txt")).trimmed(), QFile::encodeName(state.ExeDir));
    EXPECT_EQ(ReadFile(app.file(name)), fresh);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(app.file(name)).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0750u);
    for (const QString& gone : {name + ".New", name + ".utmp", QStringLiteral("updates.lst")})
        EXPECT_FALSE(Exists(app.file(gone))) << gone.toStdString();
    while (Exists(app.file("Update.bat")) && timer.elapsed() < 10000)
        QThread::msleep(20);
    EXPECT_FALSE(Exists(app.file("Update.bat")));
}

} // namespace
