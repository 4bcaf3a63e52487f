#include "tests/support/testutil.h"
#include "tools/publish/build/builder.h"
#include "tools/publish/build/scan_state.h"

#include <QDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace orvane::publish {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// A modification time well before any build of the test.
constexpr qint64 OldNs = qint64(1'700'000'000) * 1'000'000'000 + 123'456'789;

void SetModified(const QString& path, qint64 ns) {
    const timespec times[2] = {{ns / 1'000'000'000, ns % 1'000'000'000},
                               {ns / 1'000'000'000, ns % 1'000'000'000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0) << path.toStdString();
}

struct ParseCase {
    const char* name;
    QByteArray text;
    bool parses;
    QStringList paths; // kept, sorted
};

class ScanStateParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ScanStateParse, KeepsOnlyLinesItCanWriteBack) {
    const ParseCase& c = GetParam();
    const std::optional<ScanState> state = ParseScanState(c.text);
    ASSERT_EQ(state.has_value(), c.parses);
    if (!state)
        return;
    QStringList paths = state->files.keys();
    paths.sort();
    EXPECT_EQ(paths, c.paths);
    EXPECT_EQ(ParseScanState(ScanStateText(*state)), state) << "written back, it reads the same";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScanStateParse,
    ::testing::Values(
        ParseCase{"Good",
                  "orvane-scan 1\ngame /g/\n3 1 51127911 maps dir/Карта 1.map\n8 0 0 a\n",
                  true,
                  {QStringLiteral("a"), QStringLiteral("maps dir/Карта 1.map")}},
        ParseCase{"NoFiles", "orvane-scan 1\ngame /g/\n", true, {}},
        ParseCase{"OtherFormat", "orvane-scan 2\ngame /g/\n3 1 1 a\n", false, {}},
        ParseCase{"NoGameLine", "orvane-scan 1\n3 1 1 a\n", false, {}},
        ParseCase{"GameWithoutSeparator", "orvane-scan 1\ngame /g\n", false, {}},
        ParseCase{"CutShort", "orvane-scan 1\ngame /g/\n3 1 1 a", false, {}},
        // numbers out of form, a CRC-32 over 32 bits or with a leading zero, a backslash, a missing field
        ParseCase{"BadLinesDropped",
                  "orvane-scan 1\ngame /g/\n-1 1 1 b\n3 1 4294967296 c\n3 1 0051 d\n3 1 1 e\\f\n3 1 f\n"
                  "3 x 1 g\n99999999999999999999 1 1 h\n4294967295 1 4294967295 kept\n",
                  true,
                  {QStringLiteral("kept")}},
        ParseCase{"InvalidUtf8Dropped", "orvane-scan 1\ngame /g/\n3 1 1 \xff\xfe\n", true, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScanStateParse, TwiceListedPathKeepsItsFirstLine) {
    const std::optional<ScanState> state = ParseScanState("orvane-scan 1\ngame /g/\n3 1 1 a\n4 2 2 a\n");
    ASSERT_TRUE(state);
    EXPECT_EQ(state->files.value(QStringLiteral("a")), (ScannedFile{3, 1, QStringLiteral("1")}));
}

// A game folder of three old files, built once; each case changes one file between two builds.
class ScanRecordBuild : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFile(game.file("same.txt"), "unchanged");
        WriteFile(game.file("data/edited.bin"), "before!");
        WriteFile(game.file("data/other.bin"), "other");
        for (const char* name : {"same.txt", "data/edited.bin", "data/other.bin"})
            SetModified(game.file(QString::fromLatin1(name)), OldNs);
        options.gameDir = game.path();
        options.outDir = out.path();
        options.level = 1;
        options.patchHistory = 0;
        BuildUpdateFolder(options, nullptr);
    }
    // The same size, other bytes, and the time the last build recorded.
    void EditKeepingSizeAndTime() {
        WriteFile(game.file("data/edited.bin"), "AFTER!!");
        SetModified(game.file("data/edited.bin"), OldNs);
    }
    std::optional<ScanState> record() const { return ParseScanState(ReadFile(out.file(ScanStateName))); }

    TempDir game, out;
    BuildOptions options;
};

TEST_F(ScanRecordBuild, RecordsSizeTimeAndPublishedCrcOfEveryOldFile) {
    const std::optional<ScanState> state = record();
    ASSERT_TRUE(state);
    EXPECT_EQ(state->gameDir, QDir(game.path()).canonicalPath() + u'/');
    EXPECT_EQ(state->files.size(), 3);
    EXPECT_EQ(state->files.value(QStringLiteral("data/edited.bin")).size, 7);
    EXPECT_EQ(state->files.value(QStringLiteral("data/edited.bin")).modifiedNs, OldNs);
    EXPECT_EQ(state->files.value(QStringLiteral("same.txt")).crc, QString::number(0xA7C3C239u))
        << "the CRC-32 of \"unchanged\", as the manifest writes it";
    EXPECT_FALSE(ReadFile(out.file(QStringLiteral("updates.lst"))).contains(ScanStateName.toUtf8()));
}

TEST_F(ScanRecordBuild, SizeAndTimeAsRecordedKeepTheCrcUnlessChecksumIsAsked) {
    EditKeepingSizeAndTime();
    const BuildSummary trusted = BuildUpdateFolder(options, nullptr);
    EXPECT_EQ(trusted.packed, QStringList()) << "size and time say unchanged, so the file is not read";
    options.checksum = true;
    const BuildSummary read = BuildUpdateFolder(options, nullptr);
    EXPECT_EQ(read.packed, QStringList{QStringLiteral("data\\edited.bin")});
}

struct ChangeCase {
    const char* name;
    std::function<void(const TempDir& game, const TempDir& out)> change;
};

class ScanRecordNotTrusted : public ScanRecordBuild, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(ScanRecordNotTrusted, FileIsReadAndRepacked) {
    EditKeepingSizeAndTime();
    GetParam().change(game, out);
    EXPECT_EQ(BuildUpdateFolder(options, nullptr).packed, QStringList{QStringLiteral("data\\edited.bin")});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScanRecordNotTrusted,
    ::testing::Values(ChangeCase{"OneNanosecondLater",
                                 [](const TempDir& game, const TempDir&) {
                                     SetModified(game.file("data/edited.bin"), OldNs + 1);
                                 }},
                      ChangeCase{"RecordOfAnotherGameFolder",
                                 [](const TempDir&, const TempDir& out) {
                                     QByteArray text = ReadFile(out.file(ScanStateName));
                                     text.replace("\ngame /", "\ngame /elsewhere/");
                                     WriteFile(out.file(ScanStateName), text);
                                 }},
                      ChangeCase{"RecordWithAnotherCrc",
                                 [](const TempDir&, const TempDir& out) {
                                     std::optional<ScanState> state =
                                         ParseScanState(ReadFile(out.file(ScanStateName)));
                                     state->files[QStringLiteral("data/edited.bin")].crc =
                                         QStringLiteral("1");
                                     WriteFile(out.file(ScanStateName), ScanStateText(*state));
                                 }},
                      ChangeCase{"RecordUnreadable",
                                 [](const TempDir&, const TempDir& out) {
                                     WriteFile(out.file(ScanStateName), "garbage\n");
                                 }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScanRecord, FileChangedJustBeforeTheBuildIsNotRecorded) {
    TempDir game, out;
    WriteFile(game.file("fresh.txt"), "fresh");
    WriteFile(game.file("old.txt"), "old");
    SetModified(game.file("old.txt"), OldNs);
    BuildOptions options;
    options.gameDir = game.path();
    options.outDir = out.path();
    options.level = 1;
    BuildUpdateFolder(options, nullptr);
    const std::optional<ScanState> state = ParseScanState(ReadFile(out.file(ScanStateName)));
    ASSERT_TRUE(state);
    EXPECT_EQ(state->files.keys(), QStringList{QStringLiteral("old.txt")})
        << "a write in the same tick of the clock would leave its time as it is";
}

} // namespace
} // namespace orvane::publish
