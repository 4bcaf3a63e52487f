#include "util/text.h"

#include "util/errors.h"

#include <gtest/gtest.h>

using namespace orvane;

namespace {

// A plain left-to-right search, the oracle for SearchPos.
int PlainSearch(int start, const QString& text, const QString& pattern) {
    if (pattern.isEmpty() || start < 1)
        return 0;
    const qsizetype at = text.indexOf(pattern, start - 1, Qt::CaseSensitive);
    return at < 0 ? 0 : int(at + 1);
}

struct SearchCase {
    const char* name;
    int start;
    QString text;
    QString pattern;
    int expected;
};

class SearchPosTest : public ::testing::TestWithParam<SearchCase> {};

TEST_P(SearchPosTest, FindsLeftmostOccurrenceAtOrAfterStart) {
    const SearchCase& c = GetParam();
    EXPECT_EQ(SearchPos(c.start, c.text, c.pattern), c.expected);
    EXPECT_EQ(PlainSearch(c.start, c.text, c.pattern), c.expected) << "the case itself is wrong";
}

// U+0423 has the low byte 0x23, that of "#": the shift table sends the window on by one only.
const QString cyrillicHash = QString(QChar(0x0423));

INSTANTIATE_TEST_SUITE_P(
    Cases, SearchPosTest,
    ::testing::Values(
        SearchCase{"EmptyPattern", 1, "abc", "", 0}, SearchCase{"EmptyPatternEmptyText", 3, "", "", 0},
        SearchCase{"PatternLongerThanRest", 1, "abc", "abcd", 0},
        SearchCase{"MatchEndsOnLastUnit", 1, "xxabc", "abc", 3}, SearchCase{"WholeText", 1, "abc", "abc", 1},
        SearchCase{"StartSkipsEarlier", 2, "abcabc", "abc", 4},
        SearchCase{"StartPastLast", 5, "abcabc", "abc", 0}, SearchCase{"RepeatedUnits", 1, "aaaa", "aa", 1},
        SearchCase{"AddressAtStart", 1, "127.0.0.1 login.example.org", "127.0.0.1", 1},
        SearchCase{"AddressBehindBlank", 1, " 127.0.0.1 login.example.org", "127.0.0.1", 2},
        SearchCase{"LowByteOnlyMatch", 1, "x" + cyrillicHash + "ab#", "#", 5},
        SearchCase{"LowByteOnlyMatchLongPattern", 1, "b" + cyrillicHash + " b#", "b#", 4},
        SearchCase{"CaseMatters", 1, "host", "HOST", 0}, SearchCase{"SingleUnitPattern", 1, "a#b", "#", 2},
        SearchCase{"MismatchLeftOfLastUnit", 1, "xbcabc", "abc", 4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SearchPos, AgreesWithPlainSearchOnManyInputs) {
    const QString alphabet = QStringLiteral("ab#") + cyrillicHash;
    quint32 seed = 12345;
    auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int round = 0; round < 2000; ++round) {
        QString text, pattern;
        for (quint32 i = next() % 12; i > 0; --i)
            text += alphabet[next() % alphabet.size()];
        for (quint32 i = next() % 4; i > 0; --i)
            pattern += alphabet[next() % alphabet.size()];
        const int start = int(next() % 6) + 1;
        ASSERT_EQ(SearchPos(start, text, pattern), PlainSearch(start, text, pattern))
            << text.toStdString() << " / " << pattern.toStdString() << " from " << start;
    }
}

struct SplitCase {
    const char* name;
    QString text;
    QString delimiters;
    QStringList expected;
};

class SplitFieldsTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitFieldsTest, ReturnsNonEmptyFieldsLastFirst) {
    EXPECT_EQ(SplitFields(GetParam().text, GetParam().delimiters), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SplitFieldsTest,
                         ::testing::Values(SplitCase{"Empty", "", "|", {}},
                                           SplitCase{"OneField", "abc", "|", {"abc"}},
                                           SplitCase{"LoneBar", "|", "|", {}},
                                           SplitCase{"TwoBars", "||", "|", {}},
                                           SplitCase{"EmptyFieldsDropped", "a|b||c|", "|", {"c", "b", "a"}},
                                           SplitCase{"TwoDelimiters", "a;b|c", "|;", {"c", "b", "a"}},
                                           SplitCase{"BlanksKept", "a | b", "|", {" b", "a "}},
                                           SplitCase{"FileEntry",
                                                     "system\\l2.exe|3421780262|2048|c",
                                                     "|",
                                                     {"c", "2048", "3421780262", "system\\l2.exe"}},
                                           SplitCase{"NulIsNoDelimiter",
                                                     QStringLiteral("a") + QChar(0) + "b",
                                                     QString(QChar(0)) + "|",
                                                     {QStringLiteral("a") + QChar(0) + "b"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SplitFields, EntryWithEmptySizeFieldHasNoIndexThree) {
    const QStringList fields = SplitFields("a.dat|123||c", "|");
    EXPECT_EQ(FieldAt(fields, 2), "a.dat");
    EXPECT_THROW(FieldAt(fields, 3), IndexError);
}

struct ReplaceCase {
    const char* name;
    QString text, old, replacement, expected;
};

class ReplaceAllTest : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceAllTest, ReplacesLeftToRightWithoutOverlap) {
    const ReplaceCase& c = GetParam();
    EXPECT_EQ(ReplaceAll(c.text, c.old, c.replacement), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceAllTest,
    ::testing::Values(ReplaceCase{"Backslashes", "system\\data\\a.u", "\\", "/", "system/data/a.u"},
                      ReplaceCase{"EmptyOld", "abc", "", "x", "abc"},
                      ReplaceCase{"EmptyText", "", "a", "b", ""},
                      ReplaceCase{"NoOverlap", "aaa", "aa", "b", "ba"},
                      ReplaceCase{"ReplacementNotSearchedAgain", "ab", "a", "aa", "aab"}),
    [](const auto& info) { return std::string(info.param.name); });

struct IntegerCase {
    const char* name;
    QString text;
    bool ok;
    qint64 value;
};

class IniIntegerTest : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(IniIntegerTest, FollowsTheIntegerRules) {
    qint64 value = -999;
    EXPECT_EQ(ParseIniInteger(GetParam().text, value), GetParam().ok);
    if (GetParam().ok) {
        EXPECT_EQ(value, GetParam().value);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IniIntegerTest,
    ::testing::Values(IntegerCase{"Decimal", "42", true, 42}, IntegerCase{"Negative", "-1", true, -1},
                      IntegerCase{"Plus", "+7", true, 7}, IntegerCase{"Blanks", "  12", true, 12},
                      IntegerCase{"ZeroX", "0x3", true, 3}, IntegerCase{"X", "x3", true, 3},
                      IntegerCase{"Dollar", "$1F", true, 31}, IntegerCase{"Letters", "abc", false, 0},
                      IntegerCase{"TrailingLetters", "42abc", false, 0}, IntegerCase{"Empty", "", false, 0},
                      IntegerCase{"SignOnly", "-", false, 0},
                      IntegerCase{"Huge", "99999999999999999999999", false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IsPlainFileName, AcceptsOnlyPlainNames) {
    for (const char* good : {"L.exe", "orvane", "a b.exe", "x..y"})
        EXPECT_TRUE(IsPlainFileName(QString::fromUtf8(good))) << good;
    for (const char* bad :
         {"", ".", "..", "a/b", "a\\b", "c:x", "a&b", "a^b", "50%", "a|b", "q?", "\"a\"", "<a>", "a*"})
        EXPECT_FALSE(IsPlainFileName(QString::fromUtf8(bad))) << bad;
    EXPECT_FALSE(IsPlainFileName(QStringLiteral("a\tb")));
}

} // namespace

TEST(TerminalSafe, WritesControlCharactersAsEscapes) {
    const struct {
        QString text;
        QString shown;
    } cases[] = {
        {QStringLiteral("plain text, tab\tkept"), QStringLiteral("plain text, tab\tkept")},
        {QStringLiteral("a\x1b[2Jb"), QStringLiteral("a\\x1b[2Jb")},
        {QStringLiteral("line\nforged\r"), QStringLiteral("line\\x0aforged\\x0d")},
        {QString(QChar(0x7f)) + QChar(0x9b) + QStringLiteral("\u00e9\u0416"),
         QStringLiteral("\\x7f\\x9b\u00e9\u0416")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TerminalSafe(c.text), c.shown) << c.text.toStdString();
}
