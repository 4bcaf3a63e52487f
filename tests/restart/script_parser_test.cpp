/*
 * Checks how restart script text becomes a list of commands, without running any of them. Single
 * lines go through ParseLine in a table of cases; whole scripts go through Parse, two of them
 * taken straight from UpdateBatText, so the writer and the parser cannot drift apart unnoticed.
 * Bytes that could blur where a name or line ends must make Parse throw RefusedLine.
 */
#include "restart/script_parser.h"

#include "update/install/selfupdate.h"

#include <gtest/gtest.h>

using orvane::script::Command;
using orvane::script::Parser;
using orvane::script::RefusedLine;
using Kind = Command::Kind;

namespace {

// Has no trailing slash; the rows that bring "/opt/my game/" and "/" show that a folder ending in
// one is matched too.
const QString Folder = QStringLiteral("/opt/game");

struct Accepted {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits or
    // underscores.
    const char* label;
    QString line;
    Command expected;
    // Last, so that a row can leave it out and get the common folder.
    QString folder = Folder;
};

class ParserAccepts : public ::testing::TestWithParam<Accepted> {};

TEST_P(ParserAccepts, Line) {
    // The 7 is an arbitrary line number; each expected command ends in 7, so a parser that loses
    // the number fails every row.
    EXPECT_EQ(Parser::ParseLine(GetParam().line, 7, GetParam().folder), GetParam().expected);
}

// What the launcher writes, in the spellings the command interpreter also takes. Refused scripts are
// walked by the runner's tests, on the real program.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParserAccepts,
    ::testing::Values(
        Accepted{"EchoOff", "@echo off", {Kind::Nothing, {}, {}, 7}},
        Accepted{"BlankLine", "  \t", {Kind::Nothing, {}, {}, 7}},
        Accepted{"Taskkill", "taskkill /IM L.exe /F", {Kind::Kill, "L.exe", {}, 7}},
        Accepted{"TaskkillOtherCaseAndBlanks", "  TASKKILL  /im L.exe\t/f ", {Kind::Kill, "L.exe", {}, 7}},
        Accepted{"Ping", "ping 127.0.0.1 -n 1 > nul", {Kind::Pause, {}, {}, 7}},
        Accepted{"DelInTheFolder", R"(del "/opt/game\L.exe")", {Kind::Delete, "L.exe", {}, 7}},
        Accepted{"DelInAFolderWithBlanks",
                 R"(del "/opt/my game\updates.lst")",
                 {Kind::Delete, "updates.lst", {}, 7},
                 "/opt/my game/"},
        Accepted{"DelInTheRootFolder", R"(del "/\L")", {Kind::Delete, "L", {}, 7}, "/"},
        Accepted{"DelNonAscii", "del \"/игра\\файл\"", {Kind::Delete, "файл", {}, 7}, "/игра"},
        Accepted{"DelPlainName", R"(del "Update.bat")", {Kind::Delete, "Update.bat", {}, 7}},
        Accepted{"Rename", "rename L.exe.New L.exe", {Kind::Rename, "L.exe.New", "L.exe", 7}},
        Accepted{"Start", "start L.exe", {Kind::Start, "L.exe", {}, 7}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(Parser, ReadsTheScriptsThatTheLauncherWrites) {
    const QList<Command> withNew{{Kind::Nothing, {}, {}, 1},     {Kind::Kill, "L.exe", {}, 2},
                                 {Kind::Pause, {}, {}, 3},       {Kind::Delete, "updates.lst", {}, 4},
                                 {Kind::Delete, "L.exe", {}, 5}, {Kind::Rename, "L.exe.New", "L.exe", 6},
                                 {Kind::Start, "L.exe", {}, 7},  {Kind::Delete, "Update.bat", {}, 8}};
    EXPECT_EQ(Parser::Parse(orvane::UpdateBatText(Folder, "L.exe", true), Folder), withNew);
    const QList<Command> withoutNew{{Kind::Nothing, {}, {}, 1},
                                    {Kind::Kill, "L.exe", {}, 2},
                                    {Kind::Pause, {}, {}, 3},
                                    {Kind::Start, "L.exe", {}, 4},
                                    {Kind::Delete, "Update.bat", {}, 5}};
    EXPECT_EQ(Parser::Parse(orvane::UpdateBatText(Folder, "L.exe", false), Folder), withoutNew);
}

TEST(Parser, AcceptsBothLineEndsAndALastLineWithoutOne) {
    // The blank line still yields a Nothing command, which keeps "start a" at number 3.
    const QList<Command> expected{
        {Kind::Kill, "a", {}, 1}, {Kind::Nothing, {}, {}, 2}, {Kind::Start, "a", {}, 3}};
    EXPECT_EQ(Parser::Parse("taskkill /IM a /F\n\r\nstart a", Folder), expected);
    // The line end after the last command must not add a fourth, empty one.
    EXPECT_EQ(Parser::Parse("taskkill /IM a /F\r\n\nstart a\r\n", Folder), expected);
    EXPECT_TRUE(Parser::Parse("", Folder).isEmpty());
}

TEST(Parser, NulAndStrayCarriageReturnAreNoPartOfANameOrPath) {
    // The length is given because a plain C string would stop at the NUL: 14 bytes up to "a", the
    // NUL, then 6 more make 21.
    EXPECT_THROW(Parser::Parse(QByteArray("taskkill /IM a\0b /F\r\n", 21), Folder), RefusedLine);
    // A lone carriage return neither ends a line nor counts as a blank, so the two commands must
    // not be read as two lines.
    EXPECT_THROW(Parser::Parse("taskkill /IM a /F\rstart b\r\n", Folder), RefusedLine);
    EXPECT_THROW(Parser::Parse("del \"a\rb\"\r\n", Folder), RefusedLine);
}

} // namespace
