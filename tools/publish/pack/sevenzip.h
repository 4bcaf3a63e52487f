#pragma once

#include <QString>

#include <cstdint>
#include <functional>

namespace orvane::publish {

// Packs one file into a new 7z archive (LZMA2) at `destination`, stored under `itemName` with no
// folder. The archive is written beside its destination and renamed into place once complete, so a
// reader never sees a half-written archive. Returns the CRC-32 of the bytes packed.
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
