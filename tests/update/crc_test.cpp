#include "update/crypto/crc.h"

#include "tests/support/testutil.h"
#include "util/errors.h"
#include "util/unique_fd.h"

#include <gtest/gtest.h>

#include <QFile>

#include <array>
#include <atomic>
#include <set>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

using namespace orvane;
using orvane::test::TempDir;
using orvane::test::WriteFile;

namespace {

// The byte-wise table method, kept here only as the reference to compare against.
std::uint32_t ReferenceCrc(const QByteArray& data) {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t r = i;
        for (int k = 0; k < 8; ++k)
            r = (r & 1) ? (r >> 1) ^ 0xEDB88320u : r >> 1;
        table[i] = r;
    }
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : data)
        crc = (crc >> 8) ^ table[(crc ^ static_cast<unsigned char>(c)) & 0xFF];
    return ~crc;
}

QByteArray Pattern(qsizetype size) {
    QByteArray data(size, Qt::Uninitialized);
    std::uint32_t x = 2463534242u;
    for (qsizetype i = 0; i < size; ++i) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        data[i] = char(x);
    }
    return data;
}

TEST(Crc, CheckValueAndTextForm) {
    TempDir dir;
    WriteFile(dir.file("check"), "123456789");
    EXPECT_EQ(FileCRC32(dir.file("check")), 0xCBF43926u);
    EXPECT_EQ(CrcText(FileCRC32(dir.file("check"))), "3421780262");
    WriteFile(dir.file("empty"), "");
    EXPECT_EQ(CrcText(FileCRC32(dir.file("empty"))), "0");
    EXPECT_EQ(CrcText(0xFFFFFFFFu), "4294967295");
}

TEST(Crc, UpdateCarriesTheBareRegister) {
    const char* text = "123456789";
    EXPECT_EQ(UpdateCRC32(0x12345678u, text, 0), 0x12345678u);
    EXPECT_EQ(UpdateCRC32(0x12345678u, nullptr, 9), 0x12345678u);
    // split anywhere, the register carries over
    const std::uint32_t whole = ~UpdateCRC32(0xFFFFFFFFu, text, 9);
    const std::uint32_t split = ~UpdateCRC32(UpdateCRC32(0xFFFFFFFFu, text, 4), text + 4, 5);
    EXPECT_EQ(whole, 0xCBF43926u);
    EXPECT_EQ(split, 0xCBF43926u);
}

TEST(Crc, BlockBoundarySizesMatchTheReference) {
    TempDir dir;
    for (const qsizetype size :
         {1, 65535, 65536, 65537, 200000, (1 << 20) - 1, 1 << 20, (1 << 20) + 1, 3 * (1 << 20) + 7}) {
        const QByteArray data = Pattern(size);
        WriteFile(dir.file("f"), data);
        EXPECT_EQ(FileCRC32(dir.file("f")), ReferenceCrc(data)) << size;
    }
}

TEST(Crc, UnreadableFileRaisesWithTheSystemsReason) {
    TempDir dir;
    try {
        FileCRC32(dir.file("missing"));
        FAIL() << "no error";
    } catch (const IoError& e) {
        EXPECT_TRUE(e.message().contains("No such file or directory")) << e.message().toStdString();
    }
    EXPECT_THROW(FileCRC32(dir.path()), IoError); // a folder cannot be read as a file
}

#ifndef _WIN32 // cut and grown by ftruncate on the descriptor
// The file's second half is cut off and grown back (as zeros) over and over while it is hashed. A
// read never sees anything but the head followed by zeros, and the file only changes length at the
// half or at its end, so every read stops at a page boundary: each call must either raise IoError or
// give the CRC-32 of the head plus a whole number of zero pages, never a crash or the value of bytes
// the file never held.
TEST(Crc, FileShortenedWhileHashedGivesTheValueOfWhatWasRead) {
    TempDir dir;
    const QString path = dir.file("shrinking");
    const qsizetype page = qsizetype(::sysconf(_SC_PAGESIZE));
    const qsizetype half = 24 << 20, size = 48 << 20;
    const QByteArray head = Pattern(half);
    WriteFile(path, head + QByteArray(size - half, '\0'));

    // every value a read can give: the head, then 0, 1, 2... zero pages up to the whole size
    std::set<std::uint32_t> possible;
    const QByteArray zeroPage(page, '\0');
    std::uint32_t reg = UpdateCRC32(0xFFFFFFFFu, head.constData(), std::size_t(head.size()));
    possible.insert(~reg);
    for (qsizetype length = half; length < size; length += page) {
        reg = UpdateCRC32(reg, zeroPage.constData(), std::size_t(page));
        possible.insert(~reg);
    }
    const std::uint32_t whole = ~reg;

    const UniqueFd file(::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC));
    ASSERT_TRUE(file.valid());
    std::atomic<bool> done{false}, shrinkerEnded{false};
    std::atomic<int> cuts{0};
    std::thread shrinker([&] {
        while (!done) {
            if (::ftruncate(file.get(), half) != 0 || ::ftruncate(file.get(), size) != 0)
                break;
            ++cuts;
        }
        shrinkerEnded = true;
    });
    // hashing starts once the file has been cut at least once
    while (cuts == 0 && !shrinkerEnded)
        std::this_thread::yield();
    for (int i = 0; i < 40; ++i) {
        try {
            EXPECT_EQ(possible.count(FileCRC32(path)), 1u)
                << "run " << i << " gave a value of bytes never held";
        } catch (const IoError& e) {
            // the expected error, naming the file and the system's reason
            EXPECT_TRUE(e.message().startsWith(path + QStringLiteral(": "))) << e.message().toStdString();
        }
    }
    done = true;
    shrinker.join();
    EXPECT_GT(cuts.load(), 0) << "the file was never cut";
    EXPECT_EQ(FileCRC32(path), whole); // the shrinker's last step grows the file back
}
#endif

} // namespace
