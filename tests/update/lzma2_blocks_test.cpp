/*
 * Checks that an LZMA2 stream packed in independent blocks can be split, decoded on several
 * threads and still give the exact file and CRC-32. BlockArchive packs generated text with the
 * 7-Zip command and locates the packed stream through the archive's headers. SplitLzma2Blocks
 * turns that stream into a table of offsets and sizes, which DecodeLzma2Blocks then follows, so
 * table and stream must belong together. Damaged input is tried at each stage: the splitter
 * answers with no result, the decoder and the unpacker throw.
 */
#include "update/archive/lzma2_blocks.h"

#include "tests/support/archives.h"
#include "tests/support/test_data.h"
#include "tests/support/testutil.h"
#include "update/archive/archive_reader.h"
#include "update/archive/sevenzip_headers.h"
#include "update/archive/unpack.h"
#include "update/crypto/crc.h"
#include "util/errors.h"
#include "util/file_ops.h"
#include "util/unique_fd.h"

#include <QFile>

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "tests/support/qt_print.h"

using namespace orvane;
using namespace orvane::test;

namespace {

// UpdateCRC32 works on the running register, which CRC-32 starts at all ones and inverts at the
// end. CombineCRC32 and the decoder are compared with this finished form.
std::uint32_t CrcOf(QByteArrayView data) {
    return ~UpdateCRC32(0xFFFFFFFFu, data.data(), std::size_t(data.size()));
}

TEST(CombineCRC32, GivesTheCrcOfBothRunsTogether) {
    const QByteArray data = Noise(100000, 3);
    // The first and last split leave one side empty, and an empty run must not change the other's
    // CRC.
    for (const qsizetype split :
         {qsizetype(0), qsizetype(1), qsizetype(4096), qsizetype(99999), data.size()}) {
        SCOPED_TRACE(split);
        const QByteArrayView first = QByteArrayView(data).first(split);
        const QByteArrayView second = QByteArrayView(data).sliced(split);
        // The length of the second run is needed because the first CRC has to be carried forward
        // over that many bytes before the two can be joined.
        EXPECT_EQ(CombineCRC32(CrcOf(first), CrcOf(second), quint64(second.size())), CrcOf(data));
    }
}

// Text that packs well, long enough for several blocks: 6 MB.
QByteArray GameFile() {
    QByteArray data;
    // The loop ends with the first line that reaches 6,000,000 bytes, so the size is slightly
    // above that. The content is the same on every run.
    for (int i = 0; data.size() < 6'000'000; ++i)
        data += "line " + QByteArray::number(i) + " of a game file, " +
                QByteArray::number(qint64(i) * 7919 % 1000) + '\n';
    return data;
}

// An archive of GameFile() as 7-Zip packs it on several threads: LZMA2 in blocks of `block` bytes.
struct BlockArchive {
    TempDir work;
    QByteArray content = GameFile();
    QString path = work.file(QStringLiteral("game.dat.7z"));
    QByteArray bytes;
    SevenZipSingleStream stream;

    // The file is written before packing and the archive read back after it. Members are
    // initialised in declaration order, so work must stay above path, which is made from it. The
    // stream's offset and size come from the archive's headers and apply to bytes, which holds the
    // whole archive.
    explicit BlockArchive(const char* block = "1m") {
        WriteFile(work.file(QStringLiteral("game.dat")), content);
        Make7zWithCommand(
            path, work.path(), {QStringLiteral("game.dat")},
            {QStringLiteral("-m0=LZMA2:d=1m:c=%1").arg(QLatin1String(block)), QStringLiteral("-mmt=2")});
        bytes = ReadFile(path);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw Error(QStringLiteral("cannot open the archive"));
        stream = ReadSevenZipSingleStream(file).value();
    }
    // Only a view into bytes: the BlockArchive has to outlive it and every job built on it.
    QByteArrayView packed() const {
        return QByteArrayView(bytes).sliced(qsizetype(stream.offset), qsizetype(stream.packedSize));
    }
};

TEST(SplitLzma2Blocks, FindsTheBlocksOfAStreamPackedOnSeveralThreads) {
    const BlockArchive archive;
    const QByteArrayView packed = archive.packed();
    // Just over 6,000,000 bytes make five full blocks of 1,048,576 and a shorter sixth. A minimum
    // of 2 MiB joins them in pairs, giving three, and 64 MiB is never reached, so everything ends
    // up in one.
    for (const qint64 minimum : {qint64(0), qint64(2) << 20, qint64(64) << 20}) {
        SCOPED_TRACE(minimum);
        const std::optional<std::vector<Lzma2Block>> blocks =
            SplitLzma2Blocks(packed, archive.content.size(), minimum);
        ASSERT_TRUE(blocks);
        // blocks of 1 MiB, joined up to the minimum: 6, 2 or all in one
        EXPECT_EQ(blocks->size(), minimum == 0 ? 6u : minimum == qint64(2) << 20 ? 3u : 1u);
        // Each block must start where the one before it ended, on the packed and the unpacked side
        // alike; a gap or overlap would misplace output.
        qint64 packedAt = 0, unpackedAt = 0;
        for (const Lzma2Block& block : *blocks) {
            EXPECT_EQ(block.packedOffset, packedAt);
            EXPECT_EQ(block.unpackedOffset, unpackedAt);
            packedAt += block.packedSize;
            unpackedAt += block.unpackedSize;
        }
        EXPECT_EQ(packedAt, packed.size() - 1); // then the end mark
        EXPECT_EQ(unpackedAt, archive.content.size());
    }
}

TEST(SplitLzma2Blocks, RefusesHeadersThatDoNotDescribeTheWholeStream) {
    const BlockArchive archive;
    const QByteArray packed = archive.packed().toByteArray();
    const qint64 size = archive.content.size();
    // Works on a copy, so each case starts from the intact stream.
    const auto changed = [&](qsizetype at, char to) {
        QByteArray copy = packed;
        copy[at] = to;
        return copy;
    };
    struct Case {
        const char* name;
        QByteArray stream;
        qint64 unpackedSize;
    };
    // In the last case the header announces 0xFFFF + 1 = 65536 stored bytes while only ten and an
    // end mark follow. The unpacked size passed in agrees with the header, so the refusal must
    // come from the missing data.
    const Case cases[] = {
        {"another unpacked size", packed, size - 1},
        {"a larger unpacked size", packed, size + 1},
        {"no end mark", packed.chopped(1), size},
        {"bytes after the end mark", packed + '\0', size},
        {"cut inside a chunk", packed.left(packed.size() / 2), size},
        {"no dictionary reset first", changed(0, char(0xA0)), size},
        {"a control byte no encoder writes", changed(0, char(0x03)), size},
        {"empty", QByteArray(), 0},
        {"only an end mark", QByteArray(1, '\0'), 0},
        {"a stored chunk past the end", QByteArray("\x01\xff\xff", 3) + QByteArray(10, 'x') + '\0', 0x10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(SplitLzma2Blocks(c.stream, c.unpackedSize, 0));
    }
}

// A new file to decode into, read back once written.
struct Output {
    TempDir dir;
    QString path = dir.file(QStringLiteral("out"));
    // The file must not exist yet, so each job needs an Output of its own. Being declared last,
    // the descriptor is closed before the folder is removed.
    UniqueFd fd = OpenRaw(path, kOpenWrite | kOpenCreateNew, 0600);
};

TEST(DecodeLzma2Blocks, WritesEveryBlockInPlaceOnAnyNumberOfThreads) {
    const BlockArchive archive;
    const std::vector<Lzma2Block> blocks =
        SplitLzma2Blocks(archive.packed(), archive.content.size(), 0).value();
    // There are six blocks: one thread takes them all, five cannot share them evenly, and sixteen
    // leave some threads without work.
    for (const unsigned threads : {1u, 2u, 5u, 16u}) {
        SCOPED_TRACE(threads);
        Output out;
        const Lzma2DecodeJob job{archive.packed(), blocks,   quint8(archive.stream.properties[0]),
                                 out.fd.get(),     out.path, threads};
        // The CRC returned covers the whole file in order, however the blocks were shared out
        // among the threads.
        EXPECT_EQ(DecodeLzma2Blocks(job), CrcOf(archive.content));
        EXPECT_EQ(ReadFile(out.path), archive.content);
    }
}

TEST(DecodeLzma2Blocks, RaisesOnDamagedDataOrAStop) {
    const BlockArchive archive;
    const std::vector<Lzma2Block> blocks =
        SplitLzma2Blocks(archive.packed(), archive.content.size(), 0).value();
    QByteArray damaged = archive.packed().toByteArray();
    // inside the third block's compressed data, past its chunk header
    damaged[blocks[2].packedOffset + 40] = char(damaged[blocks[2].packedOffset + 40] ^ 0x55);
    // the content all right, the stream's end mark not
    QByteArray damagedEnd = archive.packed().toByteArray();
    damagedEnd.back() = '\x01';
    const QByteArray trailing = archive.packed().toByteArray() + '\0';
    // The stream is intact here and only the table is wrong: the second block yields one byte more
    // than its entry allows. Letting that through would write over the third block's first byte.
    std::vector<Lzma2Block> wrongSize = blocks;
    wrongSize[1].unpackedSize -= 1;
    // Raised before the job starts, so even a sound stream must end in an exception and not in a
    // CRC.
    const std::atomic<bool> stopped{true};
    // Holds views and pointers, so the arrays and tables above must live until the loop is done.
    struct Case {
        const char* name;
        QByteArrayView packed;
        const std::vector<Lzma2Block>* blocks;
        const std::atomic<bool>* stop;
    };
    const Case cases[] = {
        {"a changed byte", damaged, &blocks, nullptr},
        {"a block that unpacks to more than its headers say", archive.packed(), &wrongSize, nullptr},
        {"a damaged end mark", damagedEnd, &blocks, nullptr},
        {"bytes after the end mark", trailing, &blocks, nullptr},
        {"a raised stop", archive.packed(), &blocks, &stopped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Output out;
        const Lzma2DecodeJob job{
            c.packed, *c.blocks, quint8(archive.stream.properties[0]), out.fd.get(), out.path, 3, c.stop};
        EXPECT_THROW(DecodeLzma2Blocks(job), ArchiveError);
    }
}

// Through the unpacker: an archive in blocks of 1 MiB gives the same file and CRC-32 as any other, and
// a damaged one leaves nothing behind.
TEST(UnpackSingleItem, UnpacksAStreamPackedInBlocks) {
    const BlockArchive archive;
    TempDir target;
    const QString destination = target.file(QStringLiteral("game.dat"));
    const UnpackedFile written =
        UnpackSingleItem(archive.path, QStringLiteral("game.dat"), archive.content.size(), destination);
    EXPECT_EQ(written.size, archive.content.size());
    EXPECT_EQ(written.crc, CrcOf(archive.content));
    EXPECT_EQ(ReadFile(destination), archive.content);

    QByteArray damaged = archive.bytes;
    // Counted in the whole archive, not in the packed stream: 1000 bytes before the stream's end.
    // The headers stay intact, so the failure has to come from unpacking the data.
    const qsizetype at = qsizetype(archive.stream.offset + archive.stream.packedSize) - 1000;
    damaged[at] = char(damaged[at] ^ 0x55);
    WriteFile(archive.path, damaged);
    // The first run's file has to go, or the last check could not tell it from something the
    // failed run left.
    QFile::remove(destination);
    EXPECT_THROW(
        UnpackSingleItem(archive.path, QStringLiteral("game.dat"), archive.content.size(), destination),
        Error);
    EXPECT_FALSE(QFile::exists(destination));
}

} // namespace
