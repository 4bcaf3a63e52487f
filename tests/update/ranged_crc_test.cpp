#include "update/verify/ranged_crc.h"

#include "tests/support/testutil.h"
#include "update/crypto/crc.h"
#include "util/errors.h"
#include "util/unique_fd.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "tests/support/qt_print.h"

using namespace orvane;
using orvane::test::TempDir;
using orvane::test::WriteFile;

namespace {

// Not a multiple of the read buffer nor of a page, so that reads and ranges end at odd places.
constexpr std::uint64_t Range = (64 << 10) + 3;

QByteArray Pattern(qsizetype size) {
    QByteArray data(size, Qt::Uninitialized);
    std::uint32_t x = 88172645u;
    for (qsizetype i = 0; i < size; ++i) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        data[i] = char(x);
    }
    return data;
}

CrcRanges SmallRanges(unsigned threads = 3) {
    return {.threshold = 1, .rangeBytes = Range, .threads = threads};
}

struct SizeCase {
    const char* name;
    std::uint64_t size;
    CrcRanges ranges;
};

class RangedCrcSizes : public testing::TestWithParam<SizeCase> {};

// Split or not, the value is the one-thread CRC-32 of the whole file.
TEST_P(RangedCrcSizes, EqualsTheOneThreadChecksum) {
    const TempDir dir;
    const QString path = dir.file(QStringLiteral("game.dat"));
    WriteFile(path, Pattern(qsizetype(GetParam().size)));
    const std::optional<GameFileCrc> crc = GameFileCRC32(
        path, [] { return false; }, GetParam().ranges);
    ASSERT_TRUE(crc.has_value());
    EXPECT_TRUE(crc->found);
    EXPECT_EQ(crc->crc, FileCRC32(path));
    EXPECT_EQ(crc->bytes, GetParam().size);
}

INSTANTIATE_TEST_SUITE_P(
    , RangedCrcSizes,
    testing::Values(
        SizeCase{"Empty", 0, SmallRanges()}, SizeCase{"OneByte", 1, SmallRanges()},
        SizeCase{"RangeLessOne", Range - 1, SmallRanges()}, SizeCase{"Range", Range, SmallRanges()},
        SizeCase{"RangeAndOne", Range + 1, SmallRanges()},
        SizeCase{"TwoRangesLessOne", 2 * Range - 1, SmallRanges()},
        SizeCase{"TwoRanges", 2 * Range, SmallRanges()},
        SizeCase{"SevenRangesAndATail", 7 * Range + 4099, SmallRanges()},
        SizeCase{"MoreRangesThanThreads", 40 * Range + 1, SmallRanges(2)},
        SizeCase{"OneThread", 5 * Range + 1, SmallRanges(1)},
        SizeCase{"BelowTheThreshold", 5 * Range, {.threshold = 6 * Range, .rangeBytes = Range, .threads = 4}},
        SizeCase{"TheCheckSplit", (std::uint64_t(33) << 20) + 5, CheckCrcRanges()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RangedCrc, KnowsAStandardValueAndAMissingFile) {
    const TempDir dir;
    WriteFile(dir.file(QStringLiteral("check")), "123456789");
    const auto never = [] { return false; };
    EXPECT_EQ(GameFileCRC32(dir.file(QStringLiteral("check")), never)->crc, 0xCBF43926u);
    const std::optional<GameFileCrc> missing = GameFileCRC32(dir.file(QStringLiteral("missing")), never);
    ASSERT_TRUE(missing.has_value());
    EXPECT_FALSE(missing->found);
}

struct NotAFileCase {
    const char* name;
    void (*make)(const TempDir& dir, const QString& path);
    const char* says; // part of the message
};

class RangedCrcRefuses : public testing::TestWithParam<NotAFileCase> {};

// Refused at once, without waiting for a writer and without reading what a link points at.
TEST_P(RangedCrcRefuses, WhatIsNotAPlainFile) {
    const TempDir dir;
    const QString path = dir.file(QStringLiteral("game.dat"));
    GetParam().make(dir, path);
    try {
        GameFileCRC32(
            path, [] { return false; }, SmallRanges());
        ADD_FAILURE() << "no error";
    } catch (const IoError& error) {
        EXPECT_TRUE(error.message().startsWith(path + QStringLiteral(": "))) << error.message().toStdString();
        EXPECT_TRUE(error.message().contains(QString::fromUtf8(GetParam().says)))
            << error.message().toStdString();
    }
}

// FIFOs and links are made here on POSIX only: Wine makes no symbolic links, and Windows has no FIFOs
const NotAFileCase NotAFileCases[] = {
#ifndef _WIN32
    {"Fifo",
     [](const TempDir&, const QString& path) {
         ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
     },
     "not a plain file"},
    {"LinkToAFile",
     [](const TempDir& dir, const QString& path) {
         WriteFile(dir.file(QStringLiteral("target")), Pattern(3 * Range));
         ASSERT_TRUE(QFile::link(dir.file(QStringLiteral("target")), path));
     },
     "a link"},
    {"LinkToAFifo",
     [](const TempDir& dir, const QString& path) {
         const QString fifo = dir.file(QStringLiteral("fifo"));
         ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
         ASSERT_TRUE(QFile::link(fifo, path));
     },
     "a link"},
#endif
    {"Folder", [](const TempDir&, const QString& path) { ASSERT_TRUE(QDir().mkdir(path)); },
     "not a plain file"},
};

INSTANTIATE_TEST_SUITE_P(, RangedCrcRefuses, testing::ValuesIn(NotAFileCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct StopCase {
    const char* name;
    int answersBeforeStop; // `cancelled` holds from this call on
    CrcRanges ranges;
};

class RangedCrcStops : public testing::TestWithParam<StopCase> {};

// A stop request at the start or part way gives no value, on one thread or several, and nothing after
// it is read: `cancelled` is asked no more than once per thread and read after the stop.
TEST_P(RangedCrcStops, GivesNoValue) {
    const TempDir dir;
    const QString path = dir.file(QStringLiteral("game.dat"));
    WriteFile(path, Pattern(qsizetype(60 * Range)));
    std::atomic<int> asked{0};
    const std::optional<GameFileCrc> crc = GameFileCRC32(
        path, [&] { return asked++ >= GetParam().answersBeforeStop; }, GetParam().ranges);
    EXPECT_FALSE(crc.has_value());
    // each range of 64 KiB takes at most two reads; a run through would ask well over 60 times
    EXPECT_LE(asked.load(), GetParam().answersBeforeStop + 2 * int(GetParam().ranges.threads) + 1);
}

INSTANTIATE_TEST_SUITE_P(, RangedCrcStops,
                         testing::Values(StopCase{"AtOnceOneThread", 0, SmallRanges(1)},
                                         StopCase{"AtOnceSplit", 0, SmallRanges(4)},
                                         StopCase{"PartWayOneThread", 5, SmallRanges(1)},
                                         StopCase{"PartWaySplit", 5, SmallRanges(4)}),
                         [](const auto& info) { return std::string(info.param.name); });

#ifndef _WIN32 // cut and grown by ftruncate on the descriptor
// The second half is cut off and grown back (as zeros) over and over while the file is hashed in
// ranges: each call gives the CRC-32 of the size it saw when it opened the file (the head alone, or
// the head and the zeros), or raises IoError; never a crash or another value.
TEST(RangedCrc, FileShortenedWhileReadGivesWhatWasReadOrAnError) {
    const TempDir dir;
    const QString path = dir.file(QStringLiteral("shrinking"));
    const qsizetype half = 8 << 20, size = 16 << 20;
    const QByteArray head = Pattern(half);
    WriteFile(path, head + QByteArray(size - half, '\0'));
    const std::uint32_t whole = FileCRC32(path);
    WriteFile(dir.file(QStringLiteral("head")), head);
    const std::uint32_t headOnly = FileCRC32(dir.file(QStringLiteral("head")));

    const UniqueFd file(::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC));
    ASSERT_TRUE(file.valid());
    std::atomic<bool> done{false};
    std::atomic<int> cuts{0};
    std::thread shrinker([&] {
        while (!done && ::ftruncate(file.get(), half) == 0 && ::ftruncate(file.get(), size) == 0)
            ++cuts;
    });
    const CrcRanges ranges{.threshold = 1, .rangeBytes = 1 << 20, .threads = 4};
    for (int i = 0; i < 30; ++i) {
        try {
            const std::optional<GameFileCrc> crc = GameFileCRC32(
                path, [] { return false; }, ranges);
            ASSERT_TRUE(crc.has_value());
            EXPECT_TRUE(crc->crc == (crc->bytes == std::uint64_t(half) ? headOnly : whole))
                << "run " << i << " gave a value of bytes never held";
        } catch (const IoError& error) {
            EXPECT_TRUE(error.message().startsWith(path + QStringLiteral(": ")))
                << error.message().toStdString();
        }
    }
    done = true;
    shrinker.join();
    EXPECT_GT(cuts.load(), 0) << "the file was never cut";
    EXPECT_EQ(GameFileCRC32(
                  path, [] { return false; }, ranges)
                  ->crc,
              whole); // grown back last
}
#endif

} // namespace
