/*
 * Checks that data which would not shrink is stored raw in a 7z archive and that the archive can
 * still be read. The first half feeds byte patterns to the finder, which says how many bytes at
 * each end to store. The second half packs similar content with PackSingleFile and walks the LZMA2
 * chunk headers to see what was stored and what was coded. It then reads each archive back by
 * three routes: 7zz, ArchiveReader and UnpackSingleItem. The 7zz program must be on the search
 * path.
 */
#include "tests/support/test_data.h"
#include "tests/support/testutil.h"
#include "tools/publish/pack/incompressible.h"
#include "tools/publish/pack/sevenzip.h"
#include "update/archive/archive_reader.h"
#include "update/archive/unpack.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtEndian>

#include <gtest/gtest.h>

#include <string>

namespace orvane::publish {
namespace {

using test::Noise;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

const QByteArray Text =
    QByteArray(
        "[Video]\nWidth=1920\nHeight=1080\nFullscreen=1\n; the quick brown fox jumps over the lazy dog\n")
        .repeated(64);

// ---- the finder's judgement ----

struct EndsCase {
    const char* label;
    QByteArray content;
    std::size_t head;
    std::size_t tail;
};

// Noise and coded data are split at multiples of 1024 bytes. In TextThenNoise the noise starts at
// byte 3000, inside the block from 2048 to 3071, so the tail starts at 3072 and holds 2928 bytes.
const EndsCase EndsCases[] = {
    {"Empty", "", 0, 0},
    {"OneByte", "x", 0, 0},
    {"NoiseShorterThanWorthIt", Noise(255, 12), 0, 0},
    {"ShortText", "Width=1920\nHeight=1080\nFullscreen=1\nVSync=0\nLanguage=en\n", 0, 0},
    {"Noise", Noise(4096, 1), 4096, 0},
    {"NoiseShorterThanABlock", Noise(700, 2), 700, 0},
    {"NoiseWithARaggedLastBlock", Noise(5000, 3), 5000, 0},
    {"Zeros", QByteArray(8192, '\0'), 0, 0},
    {"Text", Text.left(8192), 0, 0},
    {"NoiseThenText", Noise(2048, 4) + Text.left(2048), 2048, 0},
    // judged by whole blocks: the one where the text ends is coded
    {"TextThenNoise", Text.left(3000) + Noise(3000, 5), 0, 6000 - 3072},
    {"NoiseTextNoise", Noise(4096, 6) + Text.left(4096) + Noise(4096, 7), 4096, 4096},
    // a histogram sees noise in these; the repeats make them worth coding
    {"NoiseBlockTwice", Noise(4096, 8).repeated(2), 0, 0},
    {"ShortNoiseRepeated", Noise(100, 9).repeated(80), 0, 0},
    // both ends of a repeat are coded, in one stream, so the copy still refers to its source
    {"NoiseEndingInACopyOfItsStart",
     [] {
         QByteArray data = Noise(8192, 10);
         data.replace(8192 - 64, 64, data.left(64));
         return data;
     }(),
     0, 0},
    {"NoiseEndingInACopyFarBack",
     [] {
         // The copy starts 610304 bytes after its source, so the repeat has to be found across
         // that distance.
         QByteArray data = Noise(600 << 10, 13);
         data.replace(data.size() - 4096, 4096, data.left(4096));
         return data;
     }(),
     0, 0},
    {"NoiseWithACopyInTheMiddle",
     [] {
         // The source at 1500 lies in the block that starts at 1024, so the head ends there. The
         // copy at 4096 to 4295 lies in the block that ends at 5119, so the tail is 8192 - 5120 =
         // 3072 bytes.
         QByteArray data = Noise(8192, 11);
         data.replace(4096, 200, data.mid(1500, 200));
         return data;
     }(),
     1024, 3072},
};

class FinderEnds : public ::testing::TestWithParam<EndsCase> {};

TEST_P(FinderEnds, StoresOnlyNoiseThatRepeatsNothing) {
    const EndsCase& c = GetParam();
    IncompressibleFinder finder;
    // the finder is kept from file to file: what an earlier file left in it changes nothing
    for (const QByteArray& before : {QByteArray(), Noise(3 << 18, 99), c.content}) {
        // The result is dropped; this call only fills the finder. The last round fills it with the
        // content itself, where leftovers would make all of it look like a repeat.
        finder.find(before.constData(), std::size_t(before.size()));
        const IncompressibleEnds ends = finder.find(c.content.constData(), std::size_t(c.content.size()));
        EXPECT_EQ(ends.head, c.head);
        EXPECT_EQ(ends.tail, c.tail);
    }
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them unique, so
// a new label must follow that.
INSTANTIATE_TEST_SUITE_P(Contents, FinderEnds, ::testing::ValuesIn(EndsCases),
                         [](const auto& info) { return std::string(info.param.label); });

// ---- the archives written with stored chunks ----

std::pair<int, QString> Run7zz(const QStringList& arguments) {
    QProcess process;
    process.start(QStandardPaths::findExecutable(QStringLiteral("7zz")), arguments);
    // This is also false when the program could not be started, so a missing 7zz gives -1 too.
    if (!process.waitForFinished(60000))
        return {-1, QStringLiteral("7zz did not end")};
    return {process.exitCode(), QString::fromUtf8(process.readAll())};
}

// Bytes of the archive's LZMA2 stream in stored chunks and in coded ones (headers left out), from
// its chunk headers; -1 in both when they do not make a whole stream.
struct ChunkBytes {
    qint64 stored = -1;
    qint64 coded = -1;
};

ChunkBytes ChunksOf(const QByteArray& archive) {
    constexpr qsizetype StartHeader = 32;
    // Bytes 12 to 19 of a 7z file hold the distance from the end of the start header to the end
    // header. With a single packed stream in between, that is the stream's size.
    const auto packedSize = qsizetype(qFromLittleEndian<quint64>(archive.constData() + 12));
    const QByteArray stream = archive.mid(StartHeader, packedSize);
    const auto* bytes = reinterpret_cast<const uchar*>(stream.constData());
    ChunkBytes found{0, 0};
    for (qsizetype at = 0; at < stream.size();) {
        const uchar control = bytes[at];
        if (control == 0x00)
            return at + 1 == stream.size() ? found : ChunkBytes{};
        if (control == 0x01 || control == 0x02) {
            // The field holds the size minus one: 0xFFFF means 65536, the most one stored chunk
            // can hold.
            const qsizetype size = qFromBigEndian<quint16>(bytes + at + 1) + 1;
            found.stored += size;
            at += 3 + size;
        } else if (control >= 0x80) {
            const qsizetype packed = qFromBigEndian<quint16>(bytes + at + 3) + 1;
            found.coded += packed;
            // A coded chunk's header is the control byte, two bytes of unpacked size and two of
            // packed size; from 0xC0 up a properties byte follows.
            at += (control >= 0xC0 ? 6 : 5) + packed;
        } else {
            return {};
        }
    }
    return {};
}

struct StoredCase {
    const char* label;
    QByteArray content;
    qint64 storedAtLeast; // bytes in stored chunks
    qint64 codedAtMost;   // bytes in coded chunks
};

// The stored minimums follow the finder's 1024-byte blocks: 70000 bytes of noise hold 68 whole
// ones, or 69632 bytes. In TextBetweenNoise the text ends at 8000, so the tail starts at 8192 and
// holds 74000 - 8192 = 65808 bytes.
const StoredCase StoredCases[] = {
    {"NoiseOfOneChunk", Noise(65536, 21), 65536, 0},
    {"NoiseOfOneChunkAndAByte", Noise(65537, 22), 65537, 0},
    {"NoiseOf200KiB", Noise(200 << 10, 23), 200 << 10, 0},
    {"NoiseThenText", Noise(70000, 24) + Text.left(5000), 69632, 1500},
    {"TextBetweenNoise", Noise(3000, 25) + Text.left(5000) + Noise(66000, 26), 2048 + 65808, 1500},
    // still coded: liblzma's own stored chunks would be fine, but these all shrink
    {"Text", Text, 0, Text.size() / 10},
    {"Zeros", QByteArray(100000, '\0'), 0, 1000},
    {"NoiseBlockRepeated", Noise(4096, 27).repeated(30), 0, 8192},
    // read in more than one piece: coded as before
    {"NoiseLargerThanARead", Noise((1 << 20) + 1, 28), 0, (1 << 20) + 4096},
};

class StoredArchive : public ::testing::TestWithParam<StoredCase> {};

TEST_P(StoredArchive, IsReadBySevenZipAndTheLaunchersUnpacker) {
    const StoredCase& c = GetParam();
    TempDir dir;
    WriteFile(dir.file("source"), c.content);
    const QString archive = dir.file("a.7z");
    const std::uint32_t crc = PackSingleFile(dir.file("source"), QStringLiteral("f.bin"), archive, 5);
    EXPECT_EQ(CrcText(crc), test::Crc(c.content));

    const ChunkBytes chunks = ChunksOf(ReadFile(archive));
    EXPECT_GE(chunks.stored, c.storedAtLeast);
    // A malformed stream gives -1, which the upper bound below would let through.
    EXPECT_GE(chunks.coded, 0);
    EXPECT_LE(chunks.coded, c.codedAtMost);

    const auto [tested, testOutput] = Run7zz({QStringLiteral("t"), archive});
    EXPECT_EQ(tested, 0) << testOutput.toStdString();
    // 7zz wants the folder joined to -o with no blank between them.
    const auto [extracted, extractOutput] =
        Run7zz({QStringLiteral("e"), QStringLiteral("-o") + dir.file("7zz"), archive});
    EXPECT_EQ(extracted, 0) << extractOutput.toStdString();
    EXPECT_TRUE(ReadFile(dir.file("7zz/f.bin")) == c.content) << "7zz extracted other bytes";

    ArchiveReader reader(archive);
    ASSERT_TRUE(reader.next().has_value());
    QByteArray read;
    char buffer[65536];
    while (const std::size_t got = reader.read(buffer, sizeof buffer))
        read.append(buffer, qsizetype(got));
    EXPECT_TRUE(read == c.content) << "the archive reader read other bytes";

    const UnpackedFile unpacked =
        UnpackSingleItem(archive, QStringLiteral("f.bin"), c.content.size(), dir.file("unpacked"));
    EXPECT_EQ(unpacked.crc, crc);
    EXPECT_EQ(unpacked.size, c.content.size());
    EXPECT_TRUE(ReadFile(dir.file("unpacked")) == c.content) << "the unpacker wrote other bytes";
}

INSTANTIATE_TEST_SUITE_P(Contents, StoredArchive, ::testing::ValuesIn(StoredCases),
                         [](const auto& info) { return std::string(info.param.label); });

} // namespace
} // namespace orvane::publish
