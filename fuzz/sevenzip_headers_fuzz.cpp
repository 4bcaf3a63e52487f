// The 7z header reader on mutated archives: whatever the headers say, it returns chains of one to 64
// coders, each ID at most 15 bytes, a single stream only within the archive, and the same answers for
// the same bytes.
#include "fuzz/fuzz_support.h"
#include "update/archive/sevenzip_headers.h"

#include <QBuffer>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using orvane::fuzz::Check;

QList<orvane::SevenZipCoderChain> ChainsOf(QByteArray bytes) {
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        std::abort();
    return orvane::ReadSevenZipCoderChains(buffer);
}

std::optional<orvane::SevenZipSingleStream> StreamOf(QByteArray bytes) {
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        std::abort();
    return orvane::ReadSevenZipSingleStream(buffer);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<orvane::SevenZipCoderChain> chains = ChainsOf(bytes);
    for (const orvane::SevenZipCoderChain& chain : chains) {
        Check(!chain.isEmpty() && chain.size() <= 64, "a chain of no or too many coders");
        for (const QByteArray& id : chain)
            Check(id.size() <= 15, "an ID longer than its 4 bits allow");
    }
    Check(ChainsOf(bytes) == chains, "another answer for the same bytes");
    const std::optional<orvane::SevenZipSingleStream> stream = StreamOf(bytes);
    if (stream) {
        Check(stream->offset >= 32 && stream->offset <= size && stream->packedSize <= size - stream->offset,
              "a stream outside the archive");
        const std::optional<orvane::SevenZipSingleStream> again = StreamOf(bytes);
        Check(again && again->offset == stream->offset && again->packedSize == stream->packedSize &&
                  again->unpackedSize == stream->unpackedSize && again->crc == stream->crc,
              "another stream for the same bytes");
    }
    return 0;
}
