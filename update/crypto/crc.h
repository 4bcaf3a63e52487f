#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace orvane {

// Carries the CRC-32 register over a buffer; sets no initial value and does not invert the result.
std::uint32_t UpdateCRC32(std::uint32_t crc, const void* buffer, std::size_t length);

// The standard CRC-32 of two byte runs one after the other, from the CRC-32 of each and the length of the
// second, so that runs hashed apart (on several threads) give the whole's.
std::uint32_t CombineCRC32(std::uint32_t first, std::uint32_t second, std::uint64_t secondLength);

// The standard CRC-32 of a whole file, streamed through a fixed buffer. Raises IoError with the
// system's reason when the file cannot be opened or read.
std::uint32_t FileCRC32(const QString& fileName);

// The same, giving up between two reads once `cancelled()` holds; no value then.
std::optional<std::uint32_t> FileCRC32(const QString& fileName, const std::function<bool()>& cancelled);

// The standard CRC-32 of what `fd` holds from its position to its end, read as FileCRC32 reads; `name`
// names the file in an error. No value once `cancelled()` holds between two reads.
std::optional<std::uint32_t> StreamCRC32(int fd, const QString& name, const std::function<bool()>& cancelled);

// The text form compared with the manifest: unsigned decimal, no leading zeros, "0" for zero.
inline QString CrcText(std::uint32_t crc) {
    return QString::number(crc);
}

// The text form of the file at `path`, as a pass compares it with the manifest: "0" when nothing is
// there. Raises as FileCRC32 does.
QString LocalCrcText(const QString& path);

} // namespace orvane
