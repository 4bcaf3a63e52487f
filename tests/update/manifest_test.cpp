#include "update/manifest.h"

#include "util/errors.h"
#include "tests/support/testutil.h"

#include <gtest/gtest.h>

using namespace orvane;
using orvane::test::TempDir;
using orvane::test::WriteFile;

namespace {

struct LoadCase {
    const char* name;
    QByteArray manifest;
    QStringList startup;
    QStringList fullCheck;
};

class LoadFileListsTest : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadFileListsTest, SortsEntriesByTheirLastCharacter) {
    TempDir dir;
    SharedState state;
    state.AppDir = dir.path();
    state.StartupList.emplace();
    state.FullCheckList.emplace();
    if (!GetParam().manifest.isNull())
        WriteFile(state.manifestPath(), GetParam().manifest);
    LoadFileLists(1, state);
    EXPECT_EQ(*state.StartupList, GetParam().startup);
    EXPECT_TRUE(state.FullCheckList->isEmpty());
    LoadFileLists(2, state);
    EXPECT_EQ(*state.FullCheckList, GetParam().fullCheck);
    LoadFileLists(3, state);
    EXPECT_EQ(*state.StartupList, GetParam().startup);
    EXPECT_EQ(*state.FullCheckList, GetParam().fullCheck);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadFileListsTest,
    ::testing::Values(LoadCase{"Missing", QByteArray(), {}, {}},
                      LoadCase{"NoFilesSection", "[self]\nIAM=a|1|2\n", {}, {}},
                      LoadCase{"HtmlPage", "<html><body>404 Not Found</body></html>\n", {}, {}},
                      LoadCase{"CountZero", "[files]\nfcount=0\nF1=a|1|1|c\n", {}, {}},
                      LoadCase{"CountNegative", "[files]\nfcount=-1\nF1=a|1|1|c\n", {}, {}},
                      LoadCase{"CountNotANumber", "[files]\nfcount=abc\nF1=a|1|1|c\n", {}, {}},
                      LoadCase{"CountHex",
                               "[files]\nfcount=0x3\nF1=a|1|1|c\nF2=b|1|1|n\nF3=c|1|1|c\nF4=d|1|1|c\n",
                               {"a|1|1|c", "c|1|1|c"},
                               {"b|1|1|n"}},
                      LoadCase{"MissingKeysSkipped",
                               "[files]\nfcount=3\nF3=c|1|1|c\nF1=a|1|1|c\nF4=d|1|1|c\n",
                               {"a|1|1|c", "c|1|1|c"},
                               {}},
                      LoadCase{"EmptyValueSkipped", "[files]\nfcount=2\nF1=\nF2=b|1|1|c\n", {"b|1|1|c"}, {}},
                      LoadCase{
                          "DecidedByLastCharacter",
                          "[FILES]\nFCOUNT=5\nf1=a|1|1|C\nF2=b|1|1|\nF3=c|1|1|xc\nF4=d|1|1|n  \nF5=e|1|1|N\n",
                          {"c|1|1|xc"},
                          {"d|1|1|n"}},
                      LoadCase{"LeadingZeroKeyIsAnotherKey", "[files]\nfcount=1\nF01=a|1|1|c\n", {}, {}},
                      LoadCase{"HugeCountStaysFast",
                               "[files]\nfcount=0x7fffffff\nF1=a|1|1|c\nF2000000000=z|1|1|c\n",
                               {"a|1|1|c", "z|1|1|c"},
                               {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LoadFileLists, LoadingTwiceListsEntriesTwice) {
    TempDir dir;
    SharedState state;
    state.AppDir = dir.path();
    state.StartupList.emplace();
    state.FullCheckList.emplace();
    WriteFile(state.manifestPath(), "[files]\nfcount=1\nF1=a|1|1|n\n");
    LoadFileLists(2, state);
    LoadFileLists(2, state);
    EXPECT_EQ(*state.FullCheckList, QStringList({"a|1|1|n", "a|1|1|n"}));
}

TEST(EntrySize, IntegerRulesButErrorsInsteadOfDefaults) {
    EXPECT_EQ(EntrySize("2048"), 2048);
    EXPECT_EQ(EntrySize("0x10"), 16);
    EXPECT_EQ(EntrySize("0"), 0);
    EXPECT_THROW(EntrySize("abc"), ConvertError);
    EXPECT_THROW(EntrySize("-1"), ConvertError);
    EXPECT_THROW(EntrySize(""), ConvertError);
}

} // namespace
