#include "util/ini.h"

#include "tests/support/testutil.h"
#include "util/errors.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>

using namespace orvane;
using orvane::test::Exists;
using orvane::test::ReadFile;
using orvane::test::TempDir;
using orvane::test::WriteFile;

namespace {

// Where the 8-bit encoding is the ANSI code page (Windows, as the system's own profile functions read
// it), UTF-8 text without a byte-order mark is not the case's text; bytes that are not UTF-8 are kept
// there as here.
bool EightBitBytesAreUtf8(const QByteArray& bytes) {
#ifdef Q_OS_WIN
    const bool ascii =
        std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    const bool utf8 = QString::fromUtf8(bytes).toUtf8() == bytes;
    return ascii || !utf8 || bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
#else
    Q_UNUSED(bytes);
    return true;
#endif
}
#define SKIP_UNLESS_UTF8_8BIT(bytes)                                                                         \
    if (!EightBitBytesAreUtf8(bytes))                                                                        \
    GTEST_SKIP() << "8-bit files are read in the ANSI code page here"

struct ReadCase {
    const char* name;
    QByteArray file;
    QString section, key;
    QString expected; // "<default>" when the default is expected
    friend void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }
};

class IniReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(IniReadTest, ReadsByThePrivateProfileRules) {
    SKIP_UNLESS_UTF8_8BIT(GetParam().file);
    TempDir dir;
    WriteFile(dir.file("a.ini"), GetParam().file);
    const IniFile ini(dir.file("a.ini"));
    EXPECT_EQ(ini.ReadString(GetParam().section, GetParam().key, "<default>"), GetParam().expected);
}

const QByteArray utf16le =
    QByteArray("\xFF\xFE", 2) + QByteArray("[\0m\0]\0\r\0\n\0k\0=\0\xE9\0\r\0\n\0", 20);

// U+03C2 and U+03C3: the final and the ordinary small sigma, one letter under case folding but not
// under lower-casing
const QByteArray finalSigma = "\xCF\x82";
const QString sigma = QString::fromUtf8("\xCF\x83");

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
        // line ends
        ReadCase{"LoneCarriageReturnsEndLines", "[S]\rk=1\r", "S", "k", "1"},
        ReadCase{"LfCrEndsLines", "[s]\n\rk=1\n\r", "s", "k", "1"},
        ReadCase{"EveryLineEndInOneFile", "[a]\r\nx=0\n\r[s]\rj=2\nk=3\r\n", "s", "k", "3"},
        ReadCase{"CarriageReturnBeforeEqualsEndsTheKeyLine", "[s]\nk\r=1\n", "s", "k", "<default>"},
        ReadCase{"Utf16LoneCarriageReturns",
                 QByteArray("\xFF\xFE", 2) + QByteArray("[\0m\0]\0\r\0k\0=\0"
                                                        "1\0\r\0",
                                                        16),
                 "m", "k", "1"},
        // section headers
        ReadCase{"OpenBracketWithoutCloseIsNoHeader", "[s]\n[t\nk=1\n", "s", "k", "1"},
        ReadCase{"OpenBracketWithoutCloseStartsNoSection", "[s]\n[t\nk=1\n", "t", "k", "<default>"},
        ReadCase{"OpenBracketLineWithEqualsIsAKey", "[s]\n[x=1\n", "s", "[x", "1"},
        ReadCase{"HeaderNameUpToTheLastBracket", "[[D]]\nk=1\n", "[D]", "k", "1"},
        ReadCase{"HeaderNameHoldsInnerBracket", "[a]b]\nk=1\n", "a]b", "k", "1"},
        ReadCase{"TextAfterTheLastBracketIgnored", "[a] ; note\nk=1\n", "a", "k", "1"},
        ReadCase{"BlanksBeforeTheOpenBracket", " \t[s]\nk=1\n", "s", "k", "1"},
        // blanks and the end of a value
        ReadCase{"VtFfAndEndOfFileMarkAreBlanks", "\v[\fs\x1A]\t\nk\v\x1A=\f v\x1A \r\n", "s", "k", "v"},
        ReadCase{"EndOfFileMarkAfterTheLastValue", "[s]\nk=v\x1A", "s", "k", "v"},
        ReadCase{"ValueEndsAtNul", QByteArray("[s]\nk=ab\0cd\n", 12), "s", "k", "ab"},
        ReadCase{"BlanksBeforeNulDropped", QByteArray("[s]\nk= a \0 b\n", 13), "s", "k", "a"},
        ReadCase{"NulBeforeClosingQuote", QByteArray("[s]\nk=\"a\0\"\n", 11), "s", "k", "\"a"},
        // name comparison
        ReadCase{"FinalSigmaKeyFoundBySigma", "[s]\n" + finalSigma + "=1\n", "s", sigma, "1"},
        ReadCase{"CapitalSigmaMatchesFinalSigma", "[\xCE\xA3]\nk=1\n", QString::fromUtf8(finalSigma), "k",
                 "1"},
        ReadCase{"CyrillicNamesIgnoreCase",
                 "[\xD0\xA0\xD0\xB0\xD0\xB7\xD0\xB4\xD0\xB5\xD0\xBB]\n\xD0\x9A\xD0\xBB\xD1\x8E\xD1\x87=1\n",
                 QString::fromUtf8("\xD1\x80\xD0\xB0\xD0\xB7\xD0\xB4\xD0\xB5\xD0\xBB"),
                 QString::fromUtf8("\xD0\xBA\xD0\xBB\xD1\x8E\xD1\x87"), "1"},
        ReadCase{"Garbage", QByteArray("\0\x01\xff[\n=\n]]]=\n", 12), "files", "fcount", "<default>"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IniRead, ValueIsCutAt2047Characters) {
    TempDir dir;
    WriteFile(dir.file("a.ini"), "[s]\nk=" + QByteArray(3000, 'v') + "\n");
    EXPECT_EQ(IniFile(dir.file("a.ini")).ReadString("s", "k", ""), QString(2047, u'v'));
}

// Text in memory read as UTF-8 does not depend on the locale's code page; bytes that are not UTF-8 read as
// the locale reads them.
TEST(IniRead, Utf8TextReadsAsUtf8AndOtherBytesInTheLocalesEncoding) {
    const QByteArray utf8 = "\xEF\xBB\xBF[files]\nf1=\xD0\xB8\xD0\xBC\xD1\x8F.txt\n";
    EXPECT_EQ(IniFile::FromBytes(utf8, IniFile::EightBit::Utf8).ReadString("files", "f1", ""),
              QString::fromUtf8("\xD0\xB8\xD0\xBC\xD1\x8F.txt"));
    const QByteArray codePage = "[files]\nf1=caf\xE9.txt\n";
    EXPECT_EQ(IniFile::FromBytes(codePage, IniFile::EightBit::Utf8).ReadString("files", "f1", ""),
              IniFile::FromBytes(codePage).ReadString("files", "f1", ""));
    EXPECT_EQ(IniFile::FromBytes(codePage).ReadString("files", "f1", ""),
              QString::fromLocal8Bit("caf\xE9.txt"));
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
    friend void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.name; }
};

class IniWriteTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(IniWriteTest, ChangesOnlyItsOwnKey) {
    SKIP_UNLESS_UTF8_8BIT(GetParam().before + GetParam().after);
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
        // a lone CR is a whole line end: nothing is added to it
        WriteCase{"LastLineEndingInCarriageReturn", "[a]\r\nk=1\r", "a", "n", "v", "[a]\r\nk=1\rn=v\r\n"},
        WriteCase{"LoneCarriageReturnsReplaceTheKey", "[S]\rk=1\r", "s", "K", "2", "[S]\rk=2\r"},
        WriteCase{"LoneCarriageReturnsNewKey", "[S]\rk=1\r", "S", "j", "2", "[S]\rk=1\rj=2\r"},
        WriteCase{"LoneCarriageReturnsNewSection", "[a]\rk=1", "b", "n", "v", "[a]\rk=1\r[b]\rn=v\r"},
        WriteCase{"LfCrNewKey", "[s]\n\rk=1\n\r[t]\n\r", "s", "n", "v", "[s]\n\rk=1\n\rn=v\n\r[t]\n\r"},
        WriteCase{"OpenBracketLineStartsNoSection", "[s]\n[t\nk=1\n", "t", "k", "2",
                  "[s]\n[t\nk=1\n[t]\nk=2\n"},
        WriteCase{"SectionNamedWithBrackets", "[[D]]\nk=1\n", "[D]", "k", "2", "[[D]]\nk=2\n"},
        WriteCase{"NewSectionNamedWithBrackets", "", "a]b", "k", "v", "[a]b]\r\nk=v\r\n"},
        WriteCase{"ValueAfterNulReplaced", QByteArray("[s]\nk=1\0x\nj=2\n", 14), "s", "k", "3",
                  "[s]\nk=3\nj=2\n"},
        WriteCase{"EndOfFileMarkOnTheLastLine", "[s]\nk=1\x1A", "s", "j", "2", "[s]\nk=1\x1A\nj=2\n"},
        WriteCase{"FinalSigmaKeyWrittenBySigma", "[s]\n" + finalSigma + "=1\n", "s", sigma, "2",
                  "[s]\n" + finalSigma + "=2\n"},
        WriteCase{"Utf16KeyReplaced", utf16le, "M", "K", "x",
                  QByteArray("\xFF\xFE", 2) + QByteArray("[\0m\0]\0\r\0\n\0k\0=\0x\0\r\0\n\0", 20)},
        WriteCase{"Utf16LoneCarriageReturnsNewKey",
                  QByteArray("\xFF\xFE", 2) + QByteArray("[\0m\0]\0\r\0k\0=\0"
                                                         "1\0",
                                                         14),
                  "m", "j", "2",
                  QByteArray("\xFF\xFE", 2) + QByteArray("[\0m\0]\0\r\0k\0=\0"
                                                         "1\0\r\0j\0=\0"
                                                         "2\0\r\0",
                                                         24)},
        WriteCase{"NewSectionAtEnd", "[a]\r\nk=1", "b", "n", "v", "[a]\r\nk=1\r\n[b]\r\nn=v\r\n"},
        WriteCase{"NewFile", QByteArray(), "Video", "GamePlayViewportX", "1920",
                  "[Video]\r\nGamePlayViewportX=1920\r\n"},
        WriteCase{"FirstOfDuplicateSections", "[s]\nk=1\n[s]\nk=2\n", "s", "k", "9", "[s]\nk=9\n[s]\nk=2\n"},
        WriteCase{"KeepsBytesThatAreNotUtf8", "[s]\nname=\xe9t\xe9\nk=1\n", "s", "k", "2",
                  "[s]\nname=\xe9t\xe9\nk=2\n"}),
    [](const auto& info) { return std::string(info.param.name); });

struct DeleteCase {
    const char* name;
    QByteArray before;
    QString section, key;
    QByteArray after;
    friend void PrintTo(const DeleteCase& c, std::ostream* out) { *out << c.name; }
};

class IniDeleteTest : public ::testing::TestWithParam<DeleteCase> {};

TEST_P(IniDeleteTest, RemovesOnlyItsLine) {
    SKIP_UNLESS_UTF8_8BIT(GetParam().before);
    TempDir dir;
    WriteFile(dir.file("a.ini"), GetParam().before);
    IniFile ini(dir.file("a.ini"));
    ini.DeleteKey(GetParam().section, GetParam().key);
    EXPECT_EQ(ReadFile(dir.file("a.ini")), GetParam().after);
    EXPECT_EQ(ini.ReadString(GetParam().section, GetParam().key, "gone"), "gone");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IniDeleteTest,
    ::testing::Values(DeleteCase{"CrLf", "[main]\r\nNewsUrl=a\r\nLinkName=Game\r\nUpdatesUrl=b\r\n", "MAIN",
                                 "linkname", "[main]\r\nNewsUrl=a\r\nUpdatesUrl=b\r\n"},
                      DeleteCase{"LoneCarriageReturns", "[main]\rLinkName=Game\rNewsUrl=a\r", "main",
                                 "LinkName", "[main]\rNewsUrl=a\r"},
                      DeleteCase{"FinalSigmaBySigma", "[s]\n" + finalSigma + "=1\nk=2\n", "s", sigma,
                                 "[s]\nk=2\n"}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
    const char* name;
    QString section, key, value;
    friend void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }
};

class IniRefusedWriteTest : public ::testing::TestWithParam<RefusedCase> {};

// Each of these would smuggle another key or section into the file.
TEST_P(IniRefusedWriteTest, RaisesTheMessageAndKeepsTheFile) {
    TempDir dir;
    const QString path = dir.file("a.ini");
    WriteFile(path, "[s]\nk=1\n");
    try {
        IniFile(path).WriteString(GetParam().section, GetParam().key, GetParam().value);
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "Unable to write to " + path);
    }
    EXPECT_EQ(ReadFile(path), "[s]\nk=1\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, IniRefusedWriteTest,
                         ::testing::Values(RefusedCase{"LineFeedInValue", "s", "k", "2\n[evil]\nx=1"},
                                           RefusedCase{"CarriageReturnInValue", "s", "k", "2\r[evil]\rx=1"},
                                           RefusedCase{"CarriageReturnInKey", "s", "k\r[evil]\rx", "1"},
                                           RefusedCase{"LineFeedInKey", "s", "k\n[evil]\nx", "1"},
                                           RefusedCase{"CarriageReturnInSection", "s]\r[evil", "k", "1"},
                                           RefusedCase{"LineFeedInSection", "s]\n[evil", "k", "1"},
                                           RefusedCase{"EqualsInKey", "s", "k=x", "1"},
                                           RefusedCase{"KeyThatReadsAsAHeader", "s", " [evil]", "1"},
                                           RefusedCase{"KeyAndValueThatReadAsAHeader", "s", "[evil", "x]"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IniWrite, UnwritableFilesRaiseTheMessageAndKeepTheFile) {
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

#ifndef Q_OS_WIN
    // a link planted at the name, pointing at a file or at nowhere, is never written through (QFile::link
    // makes a shell link on Windows, a plain file: the file layer's own tests plant symbolic links there)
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
#endif
}

} // namespace
