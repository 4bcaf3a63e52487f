#include "update/manifest.h"

#include "tests/support/testutil.h"
#include "util/errors.h"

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

// The writer and the reader agree, also on values a format string would take for place markers.
TEST(ManifestText, ReadsBackAsWritten) {
    Manifest manifest;
    FileEntry file;
    file.path = QStringLiteral("sys\\100%1 %2.dat");
    file.crc = QStringLiteral("123");
    file.size = 4;
    file.list = EntryList::Startup;
    manifest.files.push_back(file);
    SelfEntry self;
    self.name = QStringLiteral("L.exe");
    self.crc = QStringLiteral("7");
    self.size = 9;
    manifest.self = self;
    manifest.misc.modifyHost = QStringLiteral("1");
    const QByteArray text = manifest.text();
    EXPECT_EQ(text,
              QByteArray("[files]\r\nfcount=1\r\nF1=sys\\100%1 %2.dat|123|4|c\r\n[self]\r\nIAM=L.exe|7|9\r\n"
                         "[misc]\r\nModifyHost=1\r\n"));
    const Manifest read = Manifest::parse(text);
    ASSERT_EQ(read.files.size(), 1u);
    EXPECT_EQ(read.files[0].path, file.path);
    EXPECT_EQ(read.files[0].size, 4);
    EXPECT_TRUE(read.files[0].usable());
    ASSERT_TRUE(read.self);
    EXPECT_EQ(read.self->name, self.name);
    EXPECT_EQ(read.self->size, 9);
    EXPECT_FALSE(read.misc.server);
    EXPECT_EQ(read.text().toStdString(), text.toStdString());
}

} // namespace
