#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace orvane {

// What hashing a game file found.
struct GameFileCrc {
    bool found = false;      // false: nothing at that name; the rest is then zero
    std::uint32_t crc = 0;   // the standard CRC-32, as FileCRC32 gives it
    std::uint64_t bytes = 0; // its size when it was opened
};

// How a large file is split between threads.
struct CrcRanges {
    std::uint64_t threshold = std::uint64_t(16) << 20; // files at least this large are split
    std::uint64_t rangeBytes = std::uint64_t(8) << 20; // each thread's share, taken in order
    unsigned threads = 1;                              // at most, the calling one included
};

// The split used by a pass's check: as many threads as the cores this process may use, at most 4 (the
// page cache gives little more to a fifth reader).
CrcRanges CheckCrcRanges();

// The CRC-32 of the plain file at `path`. Never read through a link at that name, nor from anything
// but a plain file: a FIFO or device is refused at once, without waiting for a writer (IoError). A file
// of `ranges.threshold` bytes or more is read as ranges on up to `ranges.threads` threads (the helpers
// named "orvane-crc-part"), their CRC-32s joined in order; it covers the size the file had when it was
// opened, and a file found shorter than that raises IoError. `cancelled` is asked on each of those
// threads between two reads, so it must be safe to call from several at once; once it holds, no value.
// Raises IoError with the system's reason for anything but a missing file.
// `buffer`, when given, is what a file read whole on this thread is read through (a hasher's own,
// reused from file to file); else one is allocated for the call.
std::optional<GameFileCrc> GameFileCRC32(const QString& path, const std::function<bool()>& cancelled,
                                         const CrcRanges& ranges = CheckCrcRanges(),
                                         std::span<unsigned char> buffer = {});

// The size of the buffer GameFileCRC32 reads a whole file through.
constexpr std::size_t GameFileReadBuffer = 120 << 10;

} // namespace orvane
