#include "selfupdate.h"

#include "errors.h"
#include "testutil.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace orvane;
using orvane::test::Exists;
using orvane::test::ReadFile;
using orvane::test::TempDir;
using orvane::test::WriteFile;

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

} // namespace
