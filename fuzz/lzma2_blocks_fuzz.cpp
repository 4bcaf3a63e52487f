// The LZMA2 block splitter and the decoder on several threads, on mutated streams: the first eight
// bytes claim the unpacked size (kept small, so that each input runs fast), the rest is the stream.
// Blocks found lie end to end within the stream and add up to the claimed size; decoding writes
// exactly that many bytes or raises ArchiveError, and two runs agree.
#include "fuzz/fuzz_support.h"
#include "update/archive/archive_reader.h"
#include "update/archive/lzma2_blocks.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using orvane::fuzz::Check;

constexpr qint64 MaxUnpacked = 1 << 20;

// The CRC-32 the decoder returns, or none when it raised; the output's size is checked.
std::optional<std::uint32_t> Decode(const orvane::Lzma2DecodeJob& shape, qint64 unpackedSize) {
    const int fd = ::memfd_create("lzma2_blocks_fuzz", MFD_CLOEXEC);
    Check(fd >= 0, "memfd_create");
    orvane::Lzma2DecodeJob job = shape;
    job.fd = fd;
    std::optional<std::uint32_t> crc;
    try {
        crc = orvane::DecodeLzma2Blocks(job);
        struct stat info {};
        Check(::fstat(fd, &info) == 0 && info.st_size == unpackedSize, "decoded to another size");
    } catch (const orvane::ArchiveError&) {
    }
    ::close(fd);
    return crc;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 9)
        return 0;
    std::uint64_t claimed = 0;
    std::memcpy(&claimed, data, sizeof claimed);
    const qint64 unpackedSize = qint64(claimed % (MaxUnpacked + 1));
    const QByteArrayView packed(reinterpret_cast<const char*>(data + 8), qsizetype(size - 9));
    const quint8 property = data[size - 1] % 41;

    const std::optional<std::vector<orvane::Lzma2Block>> blocks =
        orvane::SplitLzma2Blocks(packed, unpackedSize, qint64(data[8]) << 10);
    if (!blocks)
        return 0;
    qint64 packedAt = 0, unpackedAt = 0;
    for (const orvane::Lzma2Block& block : *blocks) {
        Check(block.packedOffset == packedAt && block.unpackedOffset == unpackedAt, "blocks not end to end");
        Check(block.packedSize > 0 && block.unpackedSize > 0, "an empty block");
        packedAt += block.packedSize;
        unpackedAt += block.unpackedSize;
    }
    Check(packedAt == packed.size() - 1 && unpackedAt == unpackedSize, "blocks do not cover the stream");

    const orvane::Lzma2DecodeJob job{packed, *blocks, property, -1, QStringLiteral("fuzz"), 3};
    Check(Decode(job, unpackedSize) == Decode(job, unpackedSize), "two decodes disagree");
    return 0;
}
