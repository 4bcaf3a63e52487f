#include "update/crc.h"

#include "util/errors.h"
#include "tests/support/testutil.h"

#include <gtest/gtest.h>

#include <QFile>

#include <array>
#include <atomic>
#include <thread>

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

TEST(Crc, FileShortenedWhileHashedRaisesInsteadOfCrashing) {
    TempDir dir;
    const QString path = dir.file("shrinking");
    const QByteArray data = Pattern(48 << 20);
    WriteFile(path, data);
    std::atomic<bool> done{false};
    std::thread shrinker([&] {
        QFile file(path);
        file.open(QIODevice::ReadWrite);
        while (!done) {
            file.resize(0);
            file.resize(data.size());
        }
    });
    int errors = 0, values = 0;
    for (int i = 0; i < 40; ++i) {
        try {
            FileCRC32(path);
            ++values;
        } catch (const IoError&) {
            ++errors;
        }
    }
    done = true;
    shrinker.join();
    EXPECT_EQ(errors + values, 40);
}

} // namespace
