#include "update/archive/lzma2_blocks.h"

#include "update/archive/archive_reader.h"
#include "update/archive/lzma_raw.h"
#include "update/crypto/crc.h"
#include "util/errors.h"
#include "util/parallel_tasks.h"
#include "util/unique_fd.h"

#include <QCoreApplication>

#include <algorithm>
#include <memory>
#include <new>
#include <sched.h>
#include <thread>

namespace orvane {

namespace {

// Output is written in pieces of this size; each thread holds one.
constexpr std::size_t OutputChunk = 1 << 20;
// What the dictionaries of the decoding threads may take together.
constexpr quint64 DictionaryBudget = quint64(512) << 20;
constexpr unsigned MaxThreads = 8;

quint16 BigEndian16(const uchar* bytes) {
    return quint16(bytes[0] << 8 | bytes[1]);
}

// The dictionary size an LZMA2 property byte names; none for a byte no encoder writes.
std::optional<quint64> DictionarySize(quint8 property) {
    if (property > 40)
        return std::nullopt;
    if (property == 40)
        return 0xFFFFFFFFu;
    return quint64(2 | (property & 1)) << (property / 2 + 11);
}

// Decodes one block into the file at its offset; returns the CRC-32 of its bytes.
std::uint32_t DecodeBlock(const Lzma2DecodeJob& job, const Lzma2Block& block, uint8_t* buffer,
                          const std::atomic<bool>& failed) {
    // a block never reaches further back than its own start
    const LzmaStream decoder = OpenRawLzmaDecoder(
        LZMA_FILTER_LZMA2, QByteArrayView(&job.dictionaryProperty, 1), quint64(block.unpackedSize));
    if (!decoder)
        throw ArchiveError(QCoreApplication::translate("Unpack", "not enough memory to unpack it"));
    lzma_stream& stream = *decoder;

    // the block's chunks, then the end mark that only the stream's last block carries
    static constexpr uint8_t EndMark = 0;
    const auto* packed = reinterpret_cast<const uint8_t*>(job.packed.data());
    stream.next_in = packed + block.packedOffset;
    stream.avail_in = std::size_t(block.packedSize);
    bool endMarkGiven = false;

    const QString what = QCoreApplication::translate("Unpack", "Cannot write file \"%1\"").arg(job.target);
    std::uint32_t crc = 0xFFFFFFFFu;
    qint64 written = 0;
    for (;;) {
        if ((job.stop != nullptr && job.stop->load()) || failed.load())
            throw ArchiveError(QCoreApplication::translate("Unpack", "stopped"));
        stream.next_out = buffer;
        stream.avail_out = OutputChunk;
        if (stream.avail_in == 0 && !endMarkGiven) {
            stream.next_in = &EndMark;
            stream.avail_in = 1;
            endMarkGiven = true;
        }
        const lzma_ret status = lzma_code(&stream, LZMA_RUN);
        const std::size_t got = OutputChunk - stream.avail_out;
        if (qint64(got) > block.unpackedSize - written)
            throw DamagedDataError();
        if (got > 0) {
            WriteAllAt(job.fd, buffer, got, block.unpackedOffset + written, what);
            crc = UpdateCRC32(crc, buffer, got);
            written += qint64(got);
        }
        if (status == LZMA_STREAM_END)
            break;
        if (status != LZMA_OK || (got == 0 && stream.avail_in == 0 && endMarkGiven))
            throw DamagedDataError();
    }
    // the end mark must be what ended it, after exactly the bytes the headers promise
    if (!endMarkGiven || stream.avail_in != 0 || written != block.unpackedSize)
        throw DamagedDataError();
    return ~crc;
}

} // namespace

std::optional<std::vector<Lzma2Block>> SplitLzma2Blocks(QByteArrayView packed, qint64 unpackedSize,
                                                        qint64 minimumBlock) {
    const auto* bytes = reinterpret_cast<const uchar*>(packed.data());
    const qint64 size = packed.size();
    std::vector<Lzma2Block> blocks;
    qint64 position = 0, unpacked = 0;
    for (;;) {
        if (position >= size)
            return std::nullopt; // no end mark
        const uchar control = bytes[position];
        if (control == 0x00)
            break;
        qint64 header = 0, chunkPacked = 0, chunkUnpacked = 0;
        bool resetsDictionary = false;
        if (control == 0x01 || control == 0x02) { // stored, with or without a dictionary reset
            header = 3;
            if (size - position < header)
                return std::nullopt;
            chunkPacked = chunkUnpacked = qint64(BigEndian16(bytes + position + 1)) + 1;
            resetsDictionary = control == 0x01;
        } else if (control >= 0x80) { // LZMA, resetting less or more
            const int reset = (control >> 5) & 3;
            header = reset >= 2 ? 6 : 5;
            if (size - position < header)
                return std::nullopt;
            chunkUnpacked = (qint64(control & 0x1F) << 16 | BigEndian16(bytes + position + 1)) + 1;
            chunkPacked = qint64(BigEndian16(bytes + position + 3)) + 1;
            resetsDictionary = reset == 3;
        } else {
            return std::nullopt;
        }
        if (resetsDictionary) {
            if (blocks.empty() || blocks.back().unpackedSize >= minimumBlock) {
                if (!blocks.empty())
                    blocks.back().packedSize = position - blocks.back().packedOffset;
                blocks.push_back({position, 0, unpacked, 0});
            }
        } else if (blocks.empty()) {
            return std::nullopt; // a stream starts with a dictionary reset
        }
        if (chunkPacked > size - position - header || chunkUnpacked > unpackedSize - unpacked)
            return std::nullopt;
        position += header + chunkPacked;
        unpacked += chunkUnpacked;
        blocks.back().unpackedSize += chunkUnpacked;
    }
    if (position != size - 1 || unpacked != unpackedSize || blocks.empty())
        return std::nullopt;
    blocks.back().packedSize = position - blocks.back().packedOffset;
    return blocks;
}

unsigned Lzma2DecodeThreads(const std::vector<Lzma2Block>& blocks, quint8 dictionaryProperty) {
    const std::optional<quint64> dictionary = DictionarySize(dictionaryProperty);
    if (!dictionary || blocks.empty())
        return 1;
    quint64 largest = 0;
    for (const Lzma2Block& block : blocks)
        largest = std::max(largest, quint64(block.unpackedSize));
    const quint64 perThread = std::min(*dictionary, largest) + OutputChunk;
    const unsigned cores = UsableCores();
    const quint64 threads =
        std::min<quint64>({blocks.size(), cores, MaxThreads, DictionaryBudget / perThread});
    return unsigned(std::max<quint64>(threads, 1));
}

std::uint32_t DecodeLzma2Blocks(const Lzma2DecodeJob& job) {
    if (!DictionarySize(job.dictionaryProperty) || job.blocks.empty())
        throw DamagedDataError();
    // every block but the last is ended by the mark we give it; the stream's own mark must follow the
    // last, as its final byte, or 7-Zip calls the data damaged however right the content decodes
    const Lzma2Block& last = job.blocks.back();
    if (last.packedOffset < 0 || last.packedSize < 0 || last.packedOffset > job.packed.size() ||
        last.packedSize != job.packed.size() - 1 - last.packedOffset || job.packed.back() != 0x00)
        throw DamagedDataError();
    const std::size_t count = job.blocks.size();
    std::vector<std::uint32_t> crcs(count);
    try {
        RunInParallel(count, job.threads, "orvane-lzma2",
                      [&](std::size_t k, const std::atomic<bool>& abandon) {
                          // one buffer per block under way, so still one per thread at a time
                          const auto buffer = std::make_unique_for_overwrite<uint8_t[]>(OutputChunk);
                          crcs[k] = DecodeBlock(job, job.blocks[k], buffer.get(), abandon);
                      });
    } catch (const std::bad_alloc&) {
        // on whichever thread it happened, the entry fails with a cause a player can read
        throw ArchiveError(QCoreApplication::translate("Unpack", "not enough memory to unpack it"));
    }

    std::uint32_t crc = 0; // of no bytes
    for (std::size_t k = 0; k < count; ++k)
        crc = CombineCRC32(crc, crcs[k], quint64(job.blocks[k].unpackedSize));
    return crc;
}

} // namespace orvane
