// The unpacking of an archive while it arrives, on mutated archives fed in arbitrary pieces: the first
// four bytes pick the pieces' sizes and the bytes allowed to wait for the decoders, the rest is the
// archive. What it gives is what the staged file holds (its size within the bound, its CRC-32 and
// SHA-256); when it gives nothing the staged file is gone; and the archive fed in one piece gives the
// same.
#include "fuzz/fuzz_support.h"
#include "update/archive/streaming_unpack.h"
#include "update/crypto/crc.h"
#include "update/crypto/sha256.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <random>

namespace {

using orvane::fuzz::Check;

constexpr qint64 MaxUnpacked = 1 << 20;

std::optional<orvane::StreamedItem> Stream(const QByteArray& archive, std::uint32_t seed, qint64 pending) {
    const QString staged = orvane::fuzz::ScratchDir() + QStringLiteral("staged");
    const std::atomic<bool> stop{false};
    orvane::StreamingUnpack unpack(orvane::StreamingLimits{.maxBytes = MaxUnpacked, .pendingBytes = pending},
                                   stop);
    unpack.begin(staged);
    std::minstd_rand pieces(seed);
    for (qsizetype at = 0; at < archive.size();) {
        const qsizetype length =
            seed == 0 ? archive.size()
                      : std::min<qsizetype>(archive.size() - at, 1 + qsizetype(pieces() % 5000));
        unpack.piece(at, archive.constData() + at, length);
        at += length;
    }
    std::optional<orvane::StreamedItem> item = unpack.finish();
    QFile file(staged);
    if (!item) {
        Check(!file.exists(), "a staged file left behind");
        return item;
    }
    Check(file.open(QIODevice::ReadOnly), "no staged file");
    const QByteArray bytes = file.readAll();
    file.close();
    file.remove();
    Check(item->size == bytes.size() && item->size <= MaxUnpacked, "staged file of another size");
    Check(item->crc == ~orvane::UpdateCRC32(0xFFFFFFFFu, bytes.constData(), std::size_t(bytes.size())),
          "another CRC-32");
    Check(item->sha256Hex == orvane::Sha256::of(bytes).toHex(), "another SHA-256");
    return item;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4)
        return 0;
    const std::uint32_t seed = std::uint32_t(data[0]) << 8 | data[1];
    const qint64 pending = qint64(1 + (std::uint32_t(data[2]) << 8 | data[3])) * 16;
    const QByteArray archive(reinterpret_cast<const char*>(data + 4), qsizetype(size - 4));
    const std::optional<orvane::StreamedItem> pieces = Stream(archive, seed | 1, pending);
    const std::optional<orvane::StreamedItem> whole = Stream(archive, 0, qint64(64) << 20);
    Check(pieces.has_value() == whole.has_value(), "pieces and the whole disagree");
    if (pieces)
        Check(pieces->size == whole->size && pieces->crc == whole->crc &&
                  pieces->packedSize == whole->packedSize,
              "pieces and the whole unpack differently");
    return 0;
}
