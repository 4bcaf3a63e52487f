#include "util/ini.h"

#include "tests/support/testutil.h"
#include "util/errors.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace orvane;
using orvane::test::Exists;
using orvane::test::ReadFile;
using orvane::test::TempDir;
using orvane::test::WriteFile;

namespace {

struct ReadCase {
    const char* name;
    QByteArray file;
    QString section, key;
    QString expected; // "<default>" when the default is expected
};

class IniReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(IniReadTest, ReadsByThePrivateProfileRules) {
    TempDir dir;
    WriteFile(dir.file("a.ini"), GetParam().file);
    const IniFile ini(dir.file("a.ini"));
    EXPECT_EQ(ini.ReadString(GetParam().section, GetParam().key, "<default>"), GetParam().expected);
}

const QByteArray utf16le =
    QByteArray("\xFF\xFE", 2) + QByteArray("[\0m\0]\0\r\0\n\0k\0=\0\xE9\0\r\0\n\0", 20);

INSTANTIATE_TEST_SUITE_P(
    Cases, IniReadTest,
    ::testing::Values(
        ReadCase{"Plain", "[main]\nNewsUrl=http://a/\n", "main", "NewsUrl", "http://a/"},
        ReadCase{"CaseInsensitiveNames", "[MAIN]\nnewsurl=x\n", "Main", "NEWSURL", "x"},
        ReadCase{"BlanksTrimmed", "  [ main ]  \r\n  key   =   v a l  \r\n", "main", "key", "v a l"},
        ReadCase{"EmptyValueIsNotDefault", "[main]\nkey=\n", "main", "key", ""},
        ReadCase{"MissingKey", "[main]\nother=1\n", "main", "key", "<default>"},
        ReadCase{"MissingSection", "[other]\nkey=1\n", "main", "key", "<default>"},
        ReadCase{"KeyBeforeAnySection", "key=1\n[main]\n", "main", "key", "<default>"},
        ReadCase{"QuotesRemoved", "[s]\nk=\"a b\"\n", "s", "k", "a b"},
        ReadCase{"SingleQuotesRemoved", "[s]\nk='a'\n", "s", "k", "a"},
        ReadCase{"UnmatchedQuotesKept", "[s]\nk=\"a'\n", "s", "k", "\"a'"},
        ReadCase{"NoInlineComment", "[s]\nk=a ; b\n", "s", "k", "a ; b"},
        ReadCase{"HashIsNoComment", "[s]\n#k=1\nk=2\n", "s", "#k", "1"},
        ReadCase{"LineWithoutEquals", "[s]\nk\nk=2\n", "s", "k", "2"},
        ReadCase{"FirstKeyWins", "[s]\nk=1\nk=2\n", "s", "k", "1"},
        ReadCase{"FirstSectionWins", "[s]\nk=1\n[s]\nk=2\nj=3\n", "s", "j", "<default>"},
        ReadCase{"LastLineWithoutEnd", "[s]\r\nk=v", "s", "k", "v"},
        ReadCase{"Utf16WithBom", utf16le, "m", "k", QString(QChar(0xE9))},
        ReadCase{"Utf8Text", "[s]\nk=\xc3\xa9t\xc3\xa9\n", "s", "k", QString::fromUtf8("\xc3\xa9t\xc3\xa9")},
        ReadCase{"HtmlPage", "<html><body>Not Found</body></html>", "files", "fcount", "<default>"},
        ReadCase{"CarriageReturnInsideAKeyIsPartOfIt", "[s]\nk\r=1\nk=2\n", "s", "k", "2"},
        ReadCase{"Garbage", QByteArray("\0\x01\xff[\n=\n]]]=\n", 12), "files", "fcount", "<default>"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IniRead, ValueIsCutAt2047Characters) {
    TempDir dir;
    WriteFile(dir.file("a.ini"), "[s]\nk=" + QByteArray(3000, 'v') + "\n");
    EXPECT_EQ(IniFile(dir.file("a.ini")).ReadString("s", "k", ""), QString(2047, u'v'));
}

TEST(IniRead, MissingFileGivesDefaults) {
    TempDir dir;
    const IniFile ini(dir.file("none.ini"));
    EXPECT_EQ(ini.ReadString("s", "k", "d"), "d");
    EXPECT_EQ(ini.ReadInteger("s", "k", 7), 7);
}

TEST(IniRead, IntegersFollowTheRulesAndOtherwiseGiveTheDefault) {
    TempDir dir;
    WriteFile(dir.file("a.ini"), "[s]\na=0x3\nb=x3\nc=$3\nd=-1\ne=abc\nf=42abc\ng= 12 \n");
    const IniFile ini(dir.file("a.ini"));
    const std::pair<const char*, qint64> expected[] = {{"a", 3},  {"b", 3},  {"c", 3},  {"d", -1},
                                                       {"e", 99}, {"f", 99}, {"g", 12}, {"missing", 99}};
    for (const auto& [key, value] : expected)
        EXPECT_EQ(ini.ReadInteger("s", key, 99), value) << key;
}

struct WriteCase {
    const char* name;
    QByteArray before;
    QString section, key, value;
    QByteArray after;
};

class IniWriteTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(IniWriteTest, ChangesOnlyItsOwnKey) {
    TempDir dir;
    const QString path = dir.file("a.ini");
    if (!GetParam().before.isNull())
        WriteFile(path, GetParam().before);
    IniFile ini(path);
    ini.WriteString(GetParam().section, GetParam().key, GetParam().value);
    EXPECT_EQ(ReadFile(path), GetParam().after);
    EXPECT_EQ(IniFile(path).ReadString(GetParam().section, GetParam().key, "<none>"), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IniWriteTest,
    ::testing::Values(
        WriteCase{"ReplaceKeepsEverythingElse",
                  "; comment\r\n[Video]\r\n  odd =  spacing \r\nX=1\r\n\r\n[Game]\r\nX=2\r\n", "video", "x",
                  "5", "; comment\r\n[Video]\r\n  odd =  spacing \r\nX=5\r\n\r\n[Game]\r\nX=2\r\n"},
        WriteCase{"KeepsLfLineEnds", "[s]\nk=1\nj=2\n", "s", "k", "3", "[s]\nk=3\nj=2\n"},
        WriteCase{"NewKeyAtEndOfSection", "[a]\nk=1\n\n[b]\nk=2\n", "a", "n", "v",
                  "[a]\nk=1\nn=v\n\n[b]\nk=2\n"},
        WriteCase{"NewKeyAfterLastLineWithoutEnd", "[a]\nk=1", "a", "n", "v", "[a]\nk=1\nn=v\n"},
        WriteCase{"LastLineEndingInCarriageReturn", "[a]\r\nk=1\r", "a", "n", "v", "[a]\r\nk=1\r\nn=v\r\n"},
        WriteCase{"NewSectionAtEnd", "[a]\r\nk=1", "b", "n", "v", "[a]\r\nk=1\r\n[b]\r\nn=v\r\n"},
        WriteCase{"NewFile", QByteArray(), "Video", "GamePlayViewportX", "1920",
                  "[Video]\r\nGamePlayViewportX=1920\r\n"},
        WriteCase{"FirstOfDuplicateSections", "[s]\nk=1\n[s]\nk=2\n", "s", "k", "9", "[s]\nk=9\n[s]\nk=2\n"},
        WriteCase{"KeepsBytesThatAreNotUtf8", "[s]\nname=\xe9t\xe9\nk=1\n", "s", "k", "2",
                  "[s]\nname=\xe9t\xe9\nk=2\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IniWrite, Utf16FileStaysUtf16) {
    TempDir dir;
    WriteFile(dir.file("a.ini"), utf16le);
    IniFile(dir.file("a.ini")).WriteString("m", "k", "x");
    EXPECT_EQ(ReadFile(dir.file("a.ini")),
              QByteArray("\xFF\xFE", 2) + QByteArray("[\0m\0]\0\r\0\n\0k\0=\0x\0\r\0\n\0", 20));
}

TEST(IniWrite, DeleteKeyRemovesOnlyItsLine) {
    TempDir dir;
    WriteFile(dir.file("a.ini"), "[main]\r\nNewsUrl=a\r\nLinkName=Game\r\nUpdatesUrl=b\r\n");
    IniFile ini(dir.file("a.ini"));
    ini.DeleteKey("MAIN", "linkname");
    EXPECT_EQ(ReadFile(dir.file("a.ini")), "[main]\r\nNewsUrl=a\r\nUpdatesUrl=b\r\n");
    EXPECT_EQ(ini.ReadString("main", "LinkName", "gone"), "gone");
}

TEST(IniWrite, RefusedWritesRaiseTheMessageAndKeepTheFile) {
    TempDir dir;
    const QString missing = dir.file("system/option.ini");
    try {
        IniFile(missing).WriteString("Video", "X", "1");
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "Unable to write to " + missing);
    }

    const QString readOnly = dir.file("ro.ini");
    WriteFile(readOnly, "[s]\nk=1\n");
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ReadGroup);
    EXPECT_THROW(IniFile(readOnly).WriteString("s", "k", "2"), Error);
    EXPECT_EQ(ReadFile(readOnly), "[s]\nk=1\n");

    // a line break would inject a section
    const QString plain = dir.file("p.ini");
    WriteFile(plain, "[s]\nk=1\n");
    EXPECT_THROW(IniFile(plain).WriteString("s", "k", "2\n[evil]\nx=1"), Error);
    EXPECT_EQ(ReadFile(plain), "[s]\nk=1\n");

    // a link planted at the name, pointing at a file or at nowhere, is never written through
    TempDir elsewhere;
    WriteFile(elsewhere.file("target.ini"), "[s]\nk=1\n");
    for (const QString& target : {elsewhere.file("target.ini"), elsewhere.file("nothing.ini")}) {
        const QString link = dir.file("link.ini");
        QFile::remove(link);
        ASSERT_TRUE(QFile::link(target, link));
        EXPECT_THROW(IniFile(link).WriteString("s", "k", "2"), Error) << target.toStdString();
    }
    EXPECT_EQ(ReadFile(elsewhere.file("target.ini")), "[s]\nk=1\n");
    EXPECT_FALSE(Exists(elsewhere.file("nothing.ini")));
}

} // namespace
