// The spellings of one update folder's address that share a floor, and those that do not.
#include "update/manifest/release_floor.h"

#include <gtest/gtest.h>

#include "tests/support/qt_print.h"

using namespace orvane;

namespace {

// One row of the table: `url` goes in and `normalised` is the exact text expected back, so rows
// with equal `normalised` are spellings of one folder.
struct Spelling {
    // Ends up in the test's name, so it must be unique in the table and hold only letters, digits
    // or underscores.
    const char* name;
    const char* url;
    const char* normalised;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of `Spelling`;
// without it a failure would dump the struct's raw bytes.
void PrintTo(const Spelling& spelling, std::ostream* out) {
    *out << spelling.name;
}

class Normalised : public ::testing::TestWithParam<Spelling> {};

TEST_P(Normalised, IsOneSpellingPerFolder) {
    EXPECT_EQ(NormalisedUpdateAddress(QString::fromLatin1(GetParam().url)),
              QString::fromLatin1(GetParam().normalised));
}

// Scheme, host, default port, slashes and dot segments are evened out: in "/a/../l2/./" the ".."
// takes "a" away and "/l2/" is left. Path case and other ports still tell folders apart, and text
// that is no address comes back unchanged.
INSTANTIATE_TEST_SUITE_P(
    Addresses, Normalised,
    ::testing::Values(
        Spelling{"AsWritten", "https://updates.example.net/l2/", "https://updates.example.net/l2/"},
        Spelling{"UpperCaseSchemeAndHost", "HTTPS://Updates.Example.NET/l2/",
                 "https://updates.example.net/l2/"},
        Spelling{"DefaultPort", "https://updates.example.net:443/l2/", "https://updates.example.net/l2/"},
        Spelling{"HttpDefaultPort", "http://updates.example.net:80/l2/", "http://updates.example.net/l2/"},
        Spelling{"OtherPortKept", "http://updates.example.net:8080/l2/",
                 "http://updates.example.net:8080/l2/"},
        Spelling{"DuplicateSlashes", "http://127.0.0.1:8080//l2///", "http://127.0.0.1:8080/l2/"},
        Spelling{"NoTrailingSlash", "http://updates.example.net/l2", "http://updates.example.net/l2/"},
        Spelling{"DotSegments", "http://updates.example.net/a/../l2/./", "http://updates.example.net/l2/"},
        Spelling{"PathCaseKept", "http://updates.example.net/L2/", "http://updates.example.net/L2/"},
        Spelling{"NotAnAddress", "updates", "updates"}),
    [](const ::testing::TestParamInfo<Spelling>& info) { return info.param.name; });

} // namespace
