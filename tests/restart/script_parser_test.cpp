#include "restart/script_parser.h"

#include "update/selfupdate.h"

#include <gtest/gtest.h>

using orvane::script::Command;
using orvane::script::Parser;
using orvane::script::UnsupportedLine;
using Kind = Command::Kind;

namespace {

struct Accepted {
    const char* label;
    QString line;
    Command expected;
};

class ParserAccepts : public ::testing::TestWithParam<Accepted> {};

TEST_P(ParserAccepts, Line) {
    EXPECT_EQ(Parser::ParseLine(GetParam().line, 7), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParserAccepts,
    ::testing::Values(
        Accepted{"EchoOff", "@echo off", {Kind::Nothing, {}, {}, 7}},
        Accepted{"BlankLine", "  \t", {Kind::Nothing, {}, {}, 7}},
        Accepted{"Taskkill", "taskkill /IM L.exe /F", {Kind::Kill, "L.exe", {}, 7}},
        Accepted{"TaskkillOtherCaseAndBlanks", "  TASKKILL  /im L.exe\t/f ", {Kind::Kill, "L.exe", {}, 7}},
        Accepted{"Ping", "ping 127.0.0.1 -n 1 > nul", {Kind::Pause, {}, {}, 7}},
        Accepted{
            "DelAbsolute", R"(del "/opt/game dir\L.exe")", {Kind::Delete, R"(/opt/game dir\L.exe)", {}, 7}},
        Accepted{"DelRelative", R"(del "Update.bat")", {Kind::Delete, "Update.bat", {}, 7}},
        Accepted{"DelNonAscii", "del \"/игра\\updates.lst\"", {Kind::Delete, "/игра\\updates.lst", {}, 7}},
        Accepted{"Rename", "rename L.exe.New L.exe", {Kind::Rename, "L.exe.New", "L.exe", 7}},
        Accepted{"Start", "start L.exe", {Kind::Start, "L.exe", {}, 7}}),
    [](const auto& info) { return std::string(info.param.label); });

struct Refused {
    const char* label;
    QString line;
};

class ParserRefuses : public ::testing::TestWithParam<Refused> {};

TEST_P(ParserRefuses, Line) {
    try {
        Parser::ParseLine(GetParam().line, 3);
        ADD_FAILURE() << "accepted: " << GetParam().line.toStdString();
    } catch (const UnsupportedLine& refused) {
        EXPECT_EQ(refused.line(), 3);
        EXPECT_EQ(refused.text(), GetParam().line);
        EXPECT_EQ(std::string(refused.what()),
                  "line 3: unsupported command: " + GetParam().line.toStdString());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParserRefuses,
    ::testing::Values(
        Refused{"OtherCommand", "rmdir /s /q C:\\"}, Refused{"EchoOn", "@echo on"},
        Refused{"TaskkillWithoutForce", "taskkill /IM L.exe"}, Refused{"TaskkillByPid", "taskkill /PID 1 /F"},
        Refused{"TaskkillPathName", "taskkill /IM ../L.exe /F"},
        Refused{"PingElsewhere", "ping 10.0.0.1 -n 1 > nul"},
        Refused{"PingMoreTimes", "ping 127.0.0.1 -n 100 > nul"},
        Refused{"PingIntoFile", "ping 127.0.0.1 -n 1 > out.txt"}, Refused{"DelUnquoted", "del L.exe"},
        Refused{"DelEmpty", R"(del "")"}, Refused{"DelWildcard", R"(del "*.exe")"},
        Refused{"DelTwoPaths", R"(del "a" "b")"}, Refused{"DelSwitch", R"(del /q "a")"},
        Refused{"DelGlued", R"(del"a")"}, Refused{"RenameIntoFolder", "rename L.exe.New ../L.exe"},
        Refused{"RenameThreeNames", "rename a b c"}, Refused{"StartWithArguments", "start L.exe -x"},
        Refused{"StartAmpersand", "start L.exe&calc"}, Refused{"StartPath", "start /bin/sh"},
        Refused{"Chained", "@echo off & start L.exe"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(Parser, ReadsTheScriptThatTheLauncherWrites) {
    const QList<Command> commands = Parser::Parse(orvane::UpdateBatText("/opt/game", "L.exe", true));
    const QList<Command> expected{{Kind::Nothing, {}, {}, 1},
                                  {Kind::Kill, "L.exe", {}, 2},
                                  {Kind::Pause, {}, {}, 3},
                                  {Kind::Delete, "/opt/game\\updates.lst", {}, 4},
                                  {Kind::Delete, "/opt/game\\L.exe", {}, 5},
                                  {Kind::Rename, "L.exe.New", "L.exe", 6},
                                  {Kind::Start, "L.exe", {}, 7},
                                  {Kind::Delete, "Update.bat", {}, 8}};
    EXPECT_EQ(commands, expected);
}

TEST(Parser, AcceptsBothLineEndsAndALastLineWithoutOne) {
    const QList<Command> expected{
        {Kind::Kill, "a", {}, 1}, {Kind::Nothing, {}, {}, 2}, {Kind::Start, "a", {}, 3}};
    EXPECT_EQ(Parser::Parse("taskkill /IM a /F\n\r\nstart a"), expected);
    EXPECT_EQ(Parser::Parse("taskkill /IM a /F\r\n\nstart a\r\n"), expected);
    EXPECT_TRUE(Parser::Parse("").isEmpty());
}

TEST(Parser, RefusesTheWholeScriptAtItsFirstUnknownLine) {
    try {
        Parser::Parse("@echo off\r\nstart a\r\nformat c:\r\nbogus\r\n");
        ADD_FAILURE() << "accepted";
    } catch (const UnsupportedLine& refused) {
        EXPECT_EQ(refused.line(), 3);
        EXPECT_EQ(refused.text(), "format c:");
    }
}

TEST(Parser, NulAndStrayCarriageReturnAreNoPartOfANameOrPath) {
    EXPECT_THROW(Parser::Parse(QByteArray("start a\0b\r\n", 10)), UnsupportedLine);
    EXPECT_THROW(Parser::Parse("start a\rstart b\r\n"), UnsupportedLine);
    EXPECT_THROW(Parser::Parse("del \"a\rb\"\r\n"), UnsupportedLine);
}

} // namespace
