/*
 * Checks an unpacker that decodes a 7z archive while its bytes are still arriving. Each run goes
 * through begin() with the name of the staged file, piece() with an offset and data, then
 * finish(), which gives either the decoded item's sizes and hashes or nothing, with
 * abandonReason() telling why. A finished item is provisional: StreamedItemProblem() then compares
 * it with the headers of the archive on disk. The packed archives are built once and shared
 * read-only, while the staged file, the stop flag and the last reason belong to one test, so tests
 * that damage an archive work on a copy.
 */
#include "update/archive/streaming_unpack.h"

#include "tests/support/archives.h"
#include "tests/support/test_data.h"
#include "tests/support/testutil.h"
#include "update/archive/unpack.h"
#include "update/crypto/crc.h"
#include "update/crypto/sha256.h"
#include "util/errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

#include "tests/support/qt_print.h"

using namespace orvane;
using namespace orvane::test;

namespace {

// Text that packs well: 10 MB, enough for three blocks of 4 MiB.
QByteArray GameFile() {
    QByteArray data;
    // The product needs 64 bits: rows are about 33 bytes, so i passes 300,000, and from 271,182 on
    // i * 7919 no longer fits an int. Row 1 ends in 919 and row 2 in 838, the same in each run.
    // The last row may carry the size slightly past 10,000,000.
    for (int i = 0; data.size() < 10'000'000; ++i)
        data += "row " + QByteArray::number(i) + " of the world map, " +
                QByteArray::number(qint64(i) * 7919 % 1000) + '\n';
    return data;
}

std::uint32_t CrcOf(const QByteArray& data) {
    // The running value starts as all ones and is inverted at the end, the usual CRC-32 form, so
    // the result can be compared directly with StreamedItem::crc.
    return ~UpdateCRC32(0xFFFFFFFFu, data.constData(), std::size_t(data.size()));
}

// One archive per packing, shared by the tests of this file: 7zz takes a while over 10 MB.
struct Packed {
    // What the item must unpack to, read back from the file that was packed.
    QByteArray content;
    QString path;
    // The whole archive in memory, to be fed in pieces; `path` is the same archive on disk, which
    // StreamedItemProblem() reads for its headers.
    QByteArray bytes;
    QString item;
};

class StreamingUnpackTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so the case tables that use these pointers
    // have to be built inside the test bodies, not as static data.
    static void SetUpTestSuite() {
        work_ = new TempDir;
        const QByteArray content = GameFile();
        WriteFile(work_->file(QStringLiteral("map.dat")), content);
        WriteFile(work_->file(QStringLiteral("small.dat")), content.first(300'000));
        WriteFile(work_->file(QStringLiteral("tool.exe")), content);
        // The source files must be written before this is called, as 7zz reads the item from the
        // work folder.
        const auto pack = [&](const QString& name, const QString& item, const QStringList& switches) {
            const QString path = work_->file(name);
            Make7zWithCommand(path, work_->path(), {item}, switches);
            return Packed{ReadFile(work_->file(item)), path, ReadFile(path), item};
        };
        // blocks as the publisher asks 7zz for them, and a stream of one block as one thread packs it
        blocks_ = new Packed(pack(QStringLiteral("blocks.7z"), QStringLiteral("map.dat"),
                                  {QStringLiteral("-m0=LZMA2:d=1m:c=4m"), QStringLiteral("-mmt=4")}));
        single_ = new Packed(pack(QStringLiteral("single.7z"), QStringLiteral("small.dat"),
                                  {QStringLiteral("-m0=LZMA2:d=1m"), QStringLiteral("-mmt=1")}));
        // BCJ after LZMA2: the stream decodes, but to the filter's input, not to the file
        filtered_ = new Packed(pack(
            QStringLiteral("filtered.7z"), QStringLiteral("tool.exe"),
            {QStringLiteral("-m0=LZMA2:d=1m:c=4m"), QStringLiteral("-mf=BCJ"), QStringLiteral("-mmt=4")}));
    }
    // Deleting a null pointer does nothing, so this also holds when the set-up ended before all
    // archives were made.
    static void TearDownTestSuite() {
        delete blocks_;
        delete single_;
        delete filtered_;
        delete work_;
    }

    // Lies in the test's own folder, not in the shared one, so a staged file left by one test
    // cannot be seen by another.
    QString staged() const { return dir_.file(QStringLiteral("map.dat.new.utmp")); }

    // Feeds `bytes` in pieces of `piece` bytes and finishes.
    std::optional<StreamedItem> stream(const QByteArray& bytes, qsizetype piece, StreamingLimits limits,
                                       StreamingUnpack* keep = nullptr) {
        // With `keep` given, this one is built but never begun, and `limits` has no effect: the
        // limits of `keep` apply.
        StreamingUnpack own(limits, stop_);
        StreamingUnpack& unpack = keep ? *keep : own;
        unpack.begin(staged());
        // Pieces follow each other without a gap, the last one cut to what is left: 10 bytes in
        // pieces of 4 go as 4, 4 and 2. `piece` must be above zero or the loop never ends. Feeding
        // goes on after the unpacker has given up, so piece() has to accept calls then too.
        for (qsizetype at = 0; at < bytes.size(); at += piece)
            unpack.piece(at, bytes.constData() + at, std::min(piece, bytes.size() - at));
        std::optional<StreamedItem> item = unpack.finish();
        // Read after finish(), because some reasons, such as a stream that did not end, are known
        // only there.
        reason_ = unpack.abandonReason();
        return item;
    }

    // The room for waiting bytes and the number of threads keep their defaults.
    static StreamingLimits Limits(qint64 maxBytes) { return StreamingLimits{.maxBytes = maxBytes}; }

    static TempDir* work_;
    static Packed* blocks_;
    static Packed* single_;
    static Packed* filtered_;
    TempDir dir_;
    // The unpackers watch this flag while they run, so it has to outlive them; as a member of the
    // fixture it does.
    std::atomic<bool> stop_{false};
    QString reason_;
};

TempDir* StreamingUnpackTest::work_ = nullptr;
Packed* StreamingUnpackTest::blocks_ = nullptr;
Packed* StreamingUnpackTest::single_ = nullptr;
Packed* StreamingUnpackTest::filtered_ = nullptr;

TEST_F(StreamingUnpackTest, UnpacksWhateverPiecesTheArchiveArrivesIn) {
    struct Case {
        const char* what;
        const Packed* archive;
        qsizetype piece;
        StreamingLimits limits;
    };
    // The odd piece sizes, 777 and 4099, make the cuts drift through the stream instead of falling
    // on the same boundaries. In the case with one decoder a single piece of 65,536 bytes is
    // larger than the 8192 allowed to wait, so piece() must cope with more than fits at once. The
    // bound is inclusive: a limit equal to the content's size passes here, and one byte less is
    // refused in the next test.
    const Case cases[] = {
        {"blocks, byte by byte through the headers and in 1 KiB pieces", blocks_, 1024, Limits(20'000'000)},
        {"blocks in odd pieces that split chunk headers", blocks_, 4099, Limits(20'000'000)},
        {"blocks in one piece", blocks_, blocks_->bytes.size(), Limits(20'000'000)},
        {"blocks on one decoder with little room waiting", blocks_, 65536,
         StreamingLimits{.maxBytes = 20'000'000, .pendingBytes = 8192, .threads = 1}},
        {"blocks, exactly as large as the bound", blocks_, 1024, Limits(blocks_->content.size())},
        {"one block", single_, 777, Limits(20'000'000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<StreamedItem> item = stream(c.archive->bytes, c.piece, c.limits);
        // Ends the whole test on failure, since the lines below dereference the item.
        ASSERT_TRUE(item) << reason_.toStdString();
        EXPECT_EQ(item->size, c.archive->content.size());
        EXPECT_EQ(item->crc, CrcOf(c.archive->content));
        EXPECT_EQ(item->sha256Hex, Sha256::of(c.archive->content).toHex());
        EXPECT_EQ(ReadFile(staged()), c.archive->content);
        // the letter case of the name may differ, as unpacking allows
        EXPECT_EQ(StreamedItemProblem(c.archive->path, c.archive->item.toUpper(), c.limits.maxBytes, *item),
                  QString());
        // A finished run leaves its file for the caller, so it is removed here; otherwise the next
        // case could read the content of this one.
        QFile::remove(staged());
    }
}

// Anything unexpected gives up the streaming and leaves no staged file: the archive is unpacked the
// usual way once whole, and a bad one then changes nothing.
TEST_F(StreamingUnpackTest, GivesUpOnAnythingUnexpectedAndRemovesTheStagedFile) {
    const QByteArray good = blocks_->bytes;
    const auto patched = [&](qsizetype at, char value) {
        QByteArray bytes = good;
        bytes[at] = value;
        return bytes;
    };
    // XOR with a nonzero value changes the byte whatever it was, so the damage does not depend on
    // how 7zz packed the data.
    const auto flipped = [&](qsizetype at) { return patched(at, char(good[at] ^ 0x5A)); };
    struct Case {
        const char* what;
        QByteArray bytes;
        qint64 maxBytes;
        QString reason;
    };
    // Offsets follow the 7z layout: 32 bytes of signature and start header, then the packed
    // stream. Byte 14 is covered by the start header's checksum. Byte 32 is the first chunk's
    // control byte, for which 0x05 is not a valid value; 33 and 34 hold the low bits of its
    // unpacked size, 35 and 36 its packed size, high byte first.
    const Case cases[] = {
        {"not a 7z archive", Noise(200'000), 20'000'000, QStringLiteral("does not start as a 7z archive")},
        {"a damaged start header", flipped(14), 20'000'000, QStringLiteral("start header is damaged")},
        {"a first chunk that lies about its unpacked size", flipped(34), 20'000'000,
         QStringLiteral("damaged")},
        {"a first chunk that lies about its packed size", flipped(36), 20'000'000, QStringLiteral("LZMA2")},
        {"no chunk where one must start", patched(32, 0x05), 20'000'000,
         QStringLiteral("not an LZMA2 stream")},
        {"chunks that promise more than the signed size", good, blocks_->content.size() - 1,
         QStringLiteral("unpacks to more than")},
        {"truncated before the stream's end", good.first(good.size() / 3), 20'000'000,
         QStringLiteral("did not end")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(stream(c.bytes, 1024, Limits(c.maxBytes)));
        EXPECT_TRUE(reason_.contains(c.reason)) << reason_.toStdString();
        // The unpacker inside stream() is already destroyed by now, so this covers finish() and
        // the destructor together.
        EXPECT_FALSE(Exists(staged()));
    }
}

// Damaged LZMA data may decode without an error the decoder can see; then the CRC-32 the headers
// record refuses it.
TEST_F(StreamingUnpackTest, DamagedDataIsNeverTaken) {
    // Both places lie well inside the packed data, away from the start header and from the headers
    // at the end, which stay intact and can still refuse the item.
    for (const qsizetype at : {blocks_->bytes.size() / 3, blocks_->bytes.size() / 2}) {
        SCOPED_TRACE(at);
        QByteArray bytes = blocks_->bytes;
        bytes[at] = char(bytes[at] ^ 0x01);
        const std::optional<StreamedItem> item = stream(bytes, 1024, Limits(20'000'000));
        // Either outcome is right: the decoder notices and nothing is staged, or it finishes and
        // the headers must then report a problem. In the second case the staged file is still
        // there, hence the removal below.
        if (item)
            EXPECT_FALSE(StreamedItemProblem(blocks_->path, blocks_->item, std::nullopt, *item).isEmpty());
        else
            EXPECT_FALSE(Exists(staged()));
        QFile::remove(staged());
    }
}

TEST_F(StreamingUnpackTest, GivesUpOnPiecesThatDoNotFollowEachOther) {
    const QByteArray& bytes = blocks_->bytes;
    struct Case {
        const char* what;
        std::function<void(StreamingUnpack&)> feed;
        QString reason;
    };
    // An offset ahead of the bytes received so far, at the start or later, is reported as
    // continuing a part; a return to offset 0 after 100,000 bytes is reported as starting over.
    // The empty piece between the two bodies has a null pointer, which must not be read.
    const Case cases[] = {
        {"a download continuing a part fetched earlier",
         [&](StreamingUnpack& unpack) { unpack.piece(4096, bytes.constData() + 4096, 4096); },
         QStringLiteral("continues a part")},
        {"a gap",
         [&](StreamingUnpack& unpack) {
             unpack.piece(0, bytes.constData(), 4096);
             unpack.piece(8192, bytes.constData() + 8192, 4096);
         },
         QStringLiteral("continues a part")},
        {"a server that sends the whole body again",
         [&](StreamingUnpack& unpack) {
             unpack.piece(0, bytes.constData(), 100'000);
             unpack.piece(0, nullptr, 0);
             unpack.piece(0, bytes.constData(), 100'000);
         },
         QStringLiteral("started over")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StreamingUnpack unpack(Limits(20'000'000), stop_);
        unpack.begin(staged());
        c.feed(unpack);
        EXPECT_FALSE(unpack.finish());
        EXPECT_TRUE(unpack.abandonReason().contains(c.reason)) << unpack.abandonReason().toStdString();
        // The unpacker is still alive here, so finish() itself must have removed the file, not the
        // destructor.
        EXPECT_FALSE(Exists(staged()));
    }
}

TEST_F(StreamingUnpackTest, NeverWritesThroughWhatStandsAtTheStagedName) {
    const QString elsewhere = dir_.file(QStringLiteral("elsewhere"));
    WriteFile(elsewhere, "keep me");
    // Creating a link can be refused by the system, in which case there is nothing to test.
    if (!MakeSymbolicLink(elsewhere, staged()))
        GTEST_SKIP() << NoSymbolicLinks;
    ASSERT_TRUE(stream(single_->bytes, 4096, Limits(20'000'000))) << reason_.toStdString();
    EXPECT_EQ(ReadFile(elsewhere), "keep me");
    // Together with the line above this shows that the link was replaced by a file of its own, not
    // opened and written through.
    EXPECT_EQ(ReadFile(staged()), single_->content);
}

TEST_F(StreamingUnpackTest, AStopEndsItsThreadsAndRemovesTheStagedFile) {
    StreamingUnpack unpack(Limits(20'000'000), stop_);
    unpack.begin(staged());
    const QByteArray& bytes = blocks_->bytes;
    unpack.piece(0, bytes.constData(), bytes.size() / 2);
    // Set between two pieces, while the stream is incomplete and decoders may still be at work; a
    // feeder waiting for room must not stay blocked.
    stop_ = true;
    // the feeder is let go at once, whatever it sends next
    unpack.piece(bytes.size() / 2, bytes.constData() + bytes.size() / 2, bytes.size() - bytes.size() / 2);
    EXPECT_FALSE(unpack.finish());
    EXPECT_EQ(unpack.abandonReason(), QStringLiteral("stopped"));
    EXPECT_FALSE(Exists(staged()));
}

TEST_F(StreamingUnpackTest, OneAtATimeRunsWhenTheyShareATurn) {
    // Shared by the three unpackers below; whichever has begun holds it until it is done.
    const auto turn = std::make_shared<StreamingTurn>();
    const QString second = dir_.file(QStringLiteral("second.new.utmp"));
    StreamingUnpack first(Limits(20'000'000), stop_, turn);
    StreamingUnpack meanwhile(Limits(20'000'000), stop_, turn);
    first.begin(staged());
    meanwhile.begin(second);
    // Being refused must not disturb the holder: `first` is fed only afterwards and still
    // finishes.
    EXPECT_FALSE(meanwhile.finish());
    EXPECT_TRUE(meanwhile.abandonReason().contains(QStringLiteral("another file")))
        << meanwhile.abandonReason().toStdString();
    EXPECT_FALSE(Exists(second));
    first.piece(0, single_->bytes.constData(), single_->bytes.size());
    // `first` stays in scope to the end of the test, so the turn must be given back by finish()
    // and not only by the destructor.
    EXPECT_TRUE(first.finish());
    // given back: the next one runs
    StreamingUnpack after(Limits(20'000'000), stop_, turn);
    // The finished file of `first` still stands at this name, so the new run also has to replace
    // an existing file.
    EXPECT_TRUE(stream(single_->bytes, 4096, Limits(20'000'000), &after)) << reason_.toStdString();
}

TEST_F(StreamingUnpackTest, DroppedBeforeTheEndLeavesNothing) {
    {
        // finish() is not called on purpose: leaving the scope must end the decoding and remove
        // the file.
        StreamingUnpack unpack(Limits(20'000'000), stop_);
        unpack.begin(staged());
        unpack.piece(0, blocks_->bytes.constData(), blocks_->bytes.size() / 2);
    }
    EXPECT_FALSE(Exists(staged()));
}

// What was decoded is taken only when the archive's headers describe that very stream and item.
TEST_F(StreamingUnpackTest, TheHeadersMustDescribeWhatWasDecoded) {
    const std::optional<StreamedItem> item = stream(blocks_->bytes, 65536, Limits(20'000'000));
    ASSERT_TRUE(item) << reason_.toStdString();
    struct Case {
        const char* what;
        QString archive;
        QString itemName;
        StreamedItem streamed;
        QString problem;
    };
    // Each copy differs from the real item in one field by the smallest step, so just one
    // comparison can object to it.
    StreamedItem shorter = *item;
    shorter.packedSize -= 1;
    StreamedItem otherCrc = *item;
    otherCrc.crc ^= 1;
    StreamedItem otherSize = *item;
    otherSize.size += 1;
    // The filtered archive packs the same content as the blocks, so neither size nor CRC-32 can
    // refuse the unchanged item there; the number of coders must.
    const Case cases[] = {
        {"the stream ends elsewhere", blocks_->path, QStringLiteral("map.dat"), shorter,
         QStringLiteral("place the stream")},
        {"another CRC-32", blocks_->path, QStringLiteral("map.dat"), otherCrc, QStringLiteral("CRC-32")},
        {"another size", blocks_->path, QStringLiteral("map.dat"), otherSize, QStringLiteral("give")},
        {"a filter after the LZMA2 coder", filtered_->path, QStringLiteral("tool.exe"), *item,
         QStringLiteral("more than one")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An accepted item gives an empty text, which contains none of the expected phrases, so
        // acceptance fails here as well.
        EXPECT_TRUE(StreamedItemProblem(c.archive, c.itemName, std::nullopt, c.streamed).contains(c.problem));
    }
    // an archive that cannot give the item at all is refused as unpacking refuses it
    EXPECT_THROW(StreamedItemProblem(blocks_->path, QStringLiteral("other.dat"), std::nullopt, *item), Error);
}

TEST_F(StreamingUnpackTest, AFilteredStreamDecodesButIsRefusedByItsHeaders) {
    // Decoding succeeds because the LZMA2 stream is complete in itself; the filter is named only
    // in the headers at the archive's end. BCJ rewrites addresses after call and jump opcodes,
    // which this ASCII text does not contain, so the decoded bytes equal the file and the refusal
    // has to come from the list of coders.
    const std::optional<StreamedItem> item = stream(filtered_->bytes, 65536, Limits(20'000'000));
    ASSERT_TRUE(item) << reason_.toStdString();
    EXPECT_FALSE(
        StreamedItemProblem(filtered_->path, QStringLiteral("tool.exe"), std::nullopt, *item).isEmpty());
}

} // namespace
