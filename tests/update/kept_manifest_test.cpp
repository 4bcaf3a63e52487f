// The record kept beside the last manifest: only an exact record is read, and only printable
// validators are kept or sent back.
#include "update/manifest/kept_manifest.h"

#include "tests/support/testutil.h"

#include <gtest/gtest.h>

#include "tests/support/qt_print.h"

#include <string>

using namespace orvane;
using namespace orvane::test;

namespace {

// Sixty-four lower case hex digits, the one digest spelling a record may have. The upper case and
// the 63-digit case are both made from it, so each differs from a readable record in the digest
// alone.
const QByteArray Digest = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// The record is spelled out here by hand and not through ManifestValidators::text(), so that
// reader and writer are held to a fixed text and cannot drift together. The defaults for size and
// digest are valid, which leaves a case free to spoil one value.
QByteArray Record(const QByteArray& etag, const QByteArray& modified, const QByteArray& size = "12",
                  const QByteArray& digest = Digest) {
    return "orvane-kept-manifest 1\netag " + etag + "\nlast-modified " + modified + "\nsize " + size +
           "\nsha256 " + digest + "\n";
}

struct RecordCase {
    const char* name;
    QByteArray text;
    bool read;
};

class ValidatorRecord : public ::testing::TestWithParam<RecordCase> {};

TEST_P(ValidatorRecord, IsReadOnlyWhenExact) {
    const std::optional<ManifestValidators> parsed = ManifestValidators::parse(GetParam().text);
    ASSERT_EQ(parsed.has_value(), GetParam().read);
    if (parsed) {
        // What is read must be written back byte for byte; a reader that let a second spelling
        // through would fail here.
        EXPECT_EQ(parsed->text(), GetParam().text);
    }
}

// Each refused case departs from a readable record in one point. A record needs at least one
// validator, and sizes are plain decimal: 134217729 is 128 MiB plus one byte and is refused.
INSTANTIATE_TEST_SUITE_P(
    Records, ValidatorRecord,
    ::testing::Values(RecordCase{"Both", Record("\"5f-1a\"", "Fri, 01 Jan 2027 03:00:00 GMT"), true},
                      RecordCase{"EtagOnly", Record("W/\"5f\"", ""), true},
                      RecordCase{"ModifiedOnly", Record("", "Fri, 01 Jan 2027 03:00:00 GMT"), true},
                      RecordCase{"NoValidator", Record("", ""), false},
                      RecordCase{"ControlCharacter", Record("\"a\rb\"", ""), false},
                      RecordCase{"NotAscii", Record("\"\xc3\xa9\"", ""), false},
                      RecordCase{"TooLongAValue", Record(QByteArray(257, 'a'), ""), false},
                      RecordCase{"SignedSize", Record("\"a\"", "", "+12"), false},
                      RecordCase{"LeadingZero", Record("\"a\"", "", "012"), false},
                      RecordCase{"PastTheBound", Record("\"a\"", "", "134217729"), false},
                      RecordCase{"UpperCaseDigest", Record("\"a\"", "", "12", Digest.toUpper()), false},
                      RecordCase{"ShortDigest", Record("\"a\"", "", "12", Digest.chopped(1)), false},
                      RecordCase{"NoLastLineEnd", Record("\"a\"", "").chopped(1), false},
                      RecordCase{"ExtraLine", Record("\"a\"", "") + "more\n", false},
                      RecordCase{"OtherVersion", Record("\"a\"", "").replace("manifest 1", "manifest 2"),
                                 false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ValidatorRecord, HeadersNameEachValidatorThatIsThere) {
    const ManifestValidators both =
        *ManifestValidators::parse(Record("\"x\"", "Fri, 01 Jan 2027 03:00:00 GMT"));
    EXPECT_EQ(
        both.conditionalHeaders(),
        QList<QByteArray>({"If-None-Match: \"x\"", "If-Modified-Since: Fri, 01 Jan 2027 03:00:00 GMT"}));
    // An empty last-modified line yields no header at all, not one with an empty value.
    EXPECT_EQ(ManifestValidators::parse(Record("\"x\"", ""))->conditionalHeaders(),
              QList<QByteArray>({"If-None-Match: \"x\""}));
}

TEST(KeptManifestFiles, AServerWithoutUsableValidatorsLeavesNothingKept) {
    TempDir state;
    const KeptManifest kept(state.path(), QStringLiteral("http://127.0.0.1:1/"));
    kept.keep("[files]\r\nfcount=0\r\n", "\"v1\"", {});
    // The next line dereferences the result, so a missing copy has to stop the test here.
    ASSERT_TRUE(kept.load());
    EXPECT_EQ(kept.load()->bytes, QByteArray("[files]\r\nfcount=0\r\n"));
    // a later answer naming a validator that cannot be sent back: the old copy goes too
    kept.keep("[files]\r\nfcount=1\r\n", "\"v\r\n2\"", {});
    // The new etag holds CR LF, which would break a request header in two. Keeping the first copy
    // instead would leave the older manifest paired with a server that has since answered
    // differently.
    EXPECT_FALSE(kept.load());
    // Both paths are looked at because load() could come back empty with one of the two files
    // still on disk.
    EXPECT_FALSE(Exists(kept.copyPath()));
    EXPECT_FALSE(Exists(kept.recordPath()));
}

} // namespace
