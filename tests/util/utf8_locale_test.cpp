#include "util/utf8_locale.h"

#include "tests/support/testutil.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

using orvane::SetLocaleWithUtf8Characters;
using orvane::test::LocaleEnvironmentGuard;

namespace {

struct EnvironmentCase {
    const char* name;
    QStringList variables; // NAME=value
    const char* ctype;     // LC_CTYPE afterwards
    const char* numeric;   // LC_NUMERIC afterwards: the environment's own
    friend void PrintTo(const EnvironmentCase& c, std::ostream* out) { *out << c.name; }
};

class Utf8Characters : public ::testing::TestWithParam<EnvironmentCase> {};

// Only the character set changes, and only where the environment's is not UTF-8. (C, POSIX and C.utf8
// are the locales every Debian system has.)
TEST_P(Utf8Characters, ComeFromTheEnvironmentOrElseFromCUtf8) {
    const LocaleEnvironmentGuard environment(GetParam().variables);
    EXPECT_TRUE(SetLocaleWithUtf8Characters());
    EXPECT_EQ(std::string(std::setlocale(LC_CTYPE, nullptr)), GetParam().ctype);
    EXPECT_EQ(std::string(std::setlocale(LC_NUMERIC, nullptr)), GetParam().numeric);
}

INSTANTIATE_TEST_SUITE_P(
    Environments, Utf8Characters,
    ::testing::Values(
        EnvironmentCase{"LcAllC", {"LC_ALL=C"}, "C.UTF-8", "C"},
        EnvironmentCase{"LcAllPosix", {"LC_ALL=POSIX"}, "C.UTF-8", "C"},
        EnvironmentCase{"Unset", {}, "C.UTF-8", "C"},
        EnvironmentCase{"NotInstalled", {"LANG=xx_YY.UTF-8"}, "C.UTF-8", "C"},
        EnvironmentCase{"CtypeCUnderAUtf8Lang", {"LANG=C.utf8", "LC_CTYPE=C"}, "C.UTF-8", "C.utf8"},
        // a UTF-8 environment is taken as it is
        EnvironmentCase{"Utf8Lang", {"LANG=C.utf8"}, "C.utf8", "C.utf8"},
        EnvironmentCase{"Utf8CtypeWithPosixNumbers", {"LC_CTYPE=C.utf8", "LC_NUMERIC=POSIX"}, "C.utf8", "C"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
