#include "util/paths.h"

#include "tests/support/testutil.h"

#include <gtest/gtest.h>

using namespace orvane;
using orvane::test::TempDir;
using orvane::test::WriteFile;

namespace {

TEST(Paths, JoinTurnsBackslashesIntoFolders) {
    EXPECT_EQ(JoinPath("/game/", "system\\l2.exe"), "/game/system/l2.exe");
    EXPECT_EQ(DirectoryPart("/game/system/l2.exe"), "/game/system/");
    EXPECT_EQ(DirectoryPart("C:\\game\\Update.bat"), "C:\\game\\");
    EXPECT_EQ(DirectoryPart("l2.exe"), "");
    EXPECT_EQ(FileNamePart("system\\data\\a.u"), "a.u");
}

TEST(Paths, FindsFilesWhateverTheLetterCase) {
#ifdef Q_OS_WIN
    GTEST_SKIP() << "the file system finds every spelling itself; the path stays as asked";
#endif
    TempDir dir;
    WriteFile(dir.file("System/Option.ini"), "x");
    EXPECT_EQ(FindCaseInsensitive(dir.file("system/option.ini")), dir.file("System/Option.ini"));
    EXPECT_EQ(FindCaseInsensitive(dir.file("System/Option.ini")), dir.file("System/Option.ini"));
    // a missing file keeps the folder that exists and its own name
    EXPECT_EQ(FindCaseInsensitive(dir.file("SYSTEM/new.ini")), dir.file("System/new.ini"));
    EXPECT_EQ(FindCaseInsensitive(dir.file("none/new.ini")), dir.file("none/new.ini"));
}

// A folder copied from Windows onto a case-sensitive disk may hold two spellings of one name: the same
// one is taken every time, the first in code-point order, and the exact spelling when it is there.
TEST(Paths, OfSeveralSpellingsTakesTheSameOneEveryTime) {
#ifdef Q_OS_WIN
    GTEST_SKIP() << "a case-insensitive file system holds one spelling of a name";
#endif
    TempDir dir;
    for (const char* name : {"l2.ini", "L2.INI", "L2.ini"})
        WriteFile(dir.file(name), name);
    for (const char* asked : {"l2.Ini", "L2.iNI"})
        EXPECT_EQ(FindCaseInsensitive(dir.file(asked)), dir.file("L2.INI")) << asked;
    EXPECT_EQ(FindCaseInsensitive(dir.file("l2.ini")), dir.file("l2.ini"));
}

TEST(Paths, ManifestPathRule) {
    for (const char* good : {"system\\l2.exe", "a.dat", "x..y\\z", "dir/file", "...\\a"})
        EXPECT_TRUE(IsUsableManifestPath(QString::fromUtf8(good))) << good;
    for (const char* bad :
         {"\\windows\\x", "/etc/passwd", "C:\\x", "c:x", "..\\x", "system\\..\\..\\x", "a/../b", ".."})
        EXPECT_FALSE(IsUsableManifestPath(QString::fromUtf8(bad))) << bad;
}

} // namespace
