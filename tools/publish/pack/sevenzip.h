#pragma once

#include "tools/publish/pack/incompressible.h"
#include "tools/publish/pack/lzma2_encoder.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace orvane::publish {

// What one packed archive holds and is: the file's CRC-32, size and SHA-256 as they were read and
// packed, the archive's size and SHA-256 as it was written (hex digests).
struct PackedArchive {
    std::uint32_t crc = 0;
    std::int64_t size = 0;
    QByteArray fileSha256;
    std::int64_t archiveSize = 0;
    QByteArray archiveSha256;
};

// Packs one file after the other into one-item 7z archives (LZMA2), keeping its encoder and buffers
// from one to the next: setting them up again costs more than packing a small file. A file of up to
// 1 MiB has the incompressible head and tail IncompressibleFinder finds written as stored LZMA2
// chunks, which every LZMA2 decoder reads, instead of coding them in vain. Used by one thread at a
// time.
class SingleFilePacker final {
public:
    explicit SingleFilePacker(int level);
    ~SingleFilePacker();
    SingleFilePacker(const SingleFilePacker&) = delete;
    SingleFilePacker& operator=(const SingleFilePacker&) = delete;

    // Packs `source` under `itemName` (no folder) into the empty file open as `out` (named `outName`
    // in errors), read once: the digests are of the very bytes packed. Does not sync the archive.
    // `onBytes` hears of every chunk read from the source. Raises IoError, or Error when the file's
    // size or modification time changed while it was read.
    PackedArchive pack(const QString& source, const QString& itemName, int out, const QString& outName,
                       const std::function<void(std::int64_t)>& onBytes = {});

private:
    Lzma2Encoder& encoderFor(std::uint32_t dictionary);
    // Packs a file read whole as one LZMA2 stream, its end mark included: its incompressible ends
    // stored as they are, the rest coded.
    void packWhole(const char* data, std::size_t size, std::uint32_t dictionary,
                   const Lzma2Encoder::Sink& sink);

    const int level_;
    std::unique_ptr<Lzma2Encoder> encoder_;
    IncompressibleFinder finder_;
    QByteArray archive_; // the archive while it fits, kept for its capacity
    std::unique_ptr<char[]> read_;
};

// Packs one file into a new 7z archive (LZMA2) at `destination`, stored under `itemName` with no
// folder. The archive is written beside its destination, synced and renamed into place once complete,
// so a reader never sees a half-written archive. Returns the CRC-32 of the bytes packed.
// `onBytes` hears of every chunk read from the source.
std::uint32_t PackSingleFile(const QString& source, const QString& itemName, const QString& destination,
                             int level, const std::function<void(std::int64_t)>& onBytes = {});

struct ReadOutcome {
    std::uint32_t crc = 0;
    std::int64_t size = 0;
};

// Reads the open file `fd` (named `source` in errors) to its end in chunks of `chunkSize` bytes, handing
// each to `sink`, and returns the CRC-32 and size of what was read. Raises IoError when a read fails.
ReadOutcome ReadInChunks(int fd, const QString& source,
                         const std::function<void(const char*, std::size_t)>& sink,
                         std::size_t chunkSize = 1 << 20);

} // namespace orvane::publish
