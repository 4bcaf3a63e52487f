#include "update/verify/checksums_ahead.h"

#include "tests/support/testutil.h"
#include "update/crypto/crc.h"
#include "util/errors.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <system_error>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "tests/support/qt_print.h"

using namespace orvane;
using namespace orvane::test;

namespace {

// Files for `count` entries, many more than are hashed ahead: entry i's is "file<i>", holding i lines.
struct GameFolder {
    TempDir dir;
    std::vector<QString> files;

    explicit GameFolder(int count) {
        for (int i = 0; i < count; ++i) {
            files.push_back(dir.file(QStringLiteral("file%1").arg(i)));
            WriteFile(files.back(), QByteArray("a line of a game file\n").repeated(i));
        }
    }
};

// Entries the caller asks for: every one, or some skipped.
class ChecksumsAheadOrders : public testing::TestWithParam<std::vector<int>> {};

TEST_P(ChecksumsAheadOrders, GivesEachFileItsOwnChecksum) {
    const GameFolder folder(100);
    ChecksumsAhead ahead(qsizetype(folder.files.size()),
                         [&](qsizetype i) { return folder.files[std::size_t(i)]; });
    for (const int i : GetParam()) {
        SCOPED_TRACE(i);
        const ChecksumsAhead::Checked checked = ahead.Checksum(i);
        EXPECT_EQ(checked.file, folder.files[std::size_t(i)]);
        EXPECT_EQ(checked.text, LocalCrcText(folder.files[std::size_t(i)]));
    }
}

std::vector<int> Every(int count) {
    std::vector<int> all;
    for (int i = 0; i < count; ++i)
        all.push_back(i);
    return all;
}

INSTANTIATE_TEST_SUITE_P(, ChecksumsAheadOrders,
                         // skips within what is hashed ahead and past it
                         testing::Values(Every(100), std::vector<int>{0, 1, 17, 18, 39, 90, 99},
                                         std::vector<int>{25}, std::vector<int>{70}));

TEST(ChecksumsAhead, KnowsAStandardChecksumAndAMissingFile) {
    const TempDir dir;
    const QString present = dir.file(QStringLiteral("check.dat"));
    WriteFile(present, "123456789");
    const QString missing = dir.file(QStringLiteral("missing.dat"));
    const std::vector<QString> files = {present, missing};
    ChecksumsAhead ahead(2, [&](qsizetype i) { return files[std::size_t(i)]; });
    EXPECT_EQ(ahead.Checksum(0).text, QStringLiteral("3421780262")); // 0xCBF43926
    EXPECT_EQ(ahead.Checksum(1).text, QStringLiteral("0"));
}

#ifndef _WIN32 // a link and a FIFO, which Wine and Windows do not make here
// A file above the split threshold (hashed in ranges on several threads) gets the one-thread value; a
// link or a FIFO at an entry's place is refused, not read nor waited on, and the entries after it go on.
TEST(ChecksumsAhead, HashesALargeFileWholeAndRefusesWhatIsNotAPlainFile) {
    const TempDir dir;
    const QString large = dir.file(QStringLiteral("large.dat"));
    WriteFile(large, QByteArray("a line of a large game file\n").repeated(1 << 20)); // 28 MiB
    const QString link = dir.file(QStringLiteral("link.dat"));
    ASSERT_TRUE(QFile::link(large, link));
    const QString fifo = dir.file(QStringLiteral("fifo.dat"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const std::vector<QString> files = {large, link, fifo, large};
    ChecksumsAhead ahead(4, [&](qsizetype i) { return files[std::size_t(i)]; });
    EXPECT_EQ(ahead.Checksum(0).text, LocalCrcText(large));
    EXPECT_THROW(ahead.Checksum(1), IoError);
    EXPECT_THROW(ahead.Checksum(2), IoError);
    const ChecksumsAhead::Checked last = ahead.Checksum(3);
    EXPECT_EQ(last.file, large);
    EXPECT_EQ(last.text, LocalCrcText(large));
}
#endif

// What fails on a hashing thread is raised to the pass's thread when it asks for that entry, and the
// entries after it are still hashed.
TEST(ChecksumsAhead, RaisesWhatFailedOnAHashingThreadToTheCaller) {
    const GameFolder folder(6);
    const QString folderAsFile = folder.dir.file(QStringLiteral("a folder"));
    ASSERT_TRUE(QDir().mkdir(folderAsFile));
    ChecksumsAhead ahead(6, [&](qsizetype i) -> QString {
        if (i == 2)
            throw Error(QStringLiteral("entry 2 has no place")); // only a hasher ever calls this
        return i == 4 ? folderAsFile : folder.files[std::size_t(i)];
    });
    for (qsizetype i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const QString file = i == 4 ? folderAsFile : folder.files[std::size_t(i)];
        if (i == 2) {
            try {
                ahead.Checksum(i);
                ADD_FAILURE() << "no error";
            } catch (const Error& error) {
                EXPECT_EQ(error.message(), QStringLiteral("entry 2 has no place"));
            }
        } else if (i == 4) {
            EXPECT_THROW(ahead.Checksum(i), IoError);
        } else {
            EXPECT_EQ(ahead.Checksum(i).text, LocalCrcText(file));
        }
    }
}

// Once the pass's stop is raised no file is read, on the threads or here: the caller is told, instead
// of waiting for a large file to be read through.
TEST(ChecksumsAhead, ReadsNoFileOnceThePassStops) {
    const GameFolder folder(4);
    const std::atomic<bool> stop{true};
    ChecksumsAhead ahead(
        4, [&](qsizetype i) { return folder.files[std::size_t(i)]; }, &stop);
    for (qsizetype i = 0; i < 4; ++i)
        EXPECT_THROW(ahead.Checksum(i), Error) << i;
}

// The system refuses the second hashing thread: the first is stopped and waited for, and the refusal
// reaches the pass instead of ending the program.
TEST(ChecksumsAhead, StopsTheFirstThreadWhenTheSecondCannotStart) {
    const GameFolder folder(3);
    int starts = 0;
    std::atomic<bool> firstEnded{false};
    const ThreadStarter failSecond = [&](std::function<void()> body) {
        if (starts++ == 1)
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        return std::jthread([&firstEnded, body = std::move(body)] {
            body();
            firstEnded = true;
        });
    };
    EXPECT_THROW(ChecksumsAhead(
                     3, [&](qsizetype i) { return folder.files[std::size_t(i)]; }, nullptr, failSecond),
                 std::system_error);
    EXPECT_EQ(starts, 2);
    EXPECT_TRUE(firstEnded.load());
}

} // namespace
