#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <ctime>
#include <optional>
#include <sys/types.h>

namespace orvane::publish {

// The one item of an archive, as its header states it.
struct SevenZipItem {
    QString name; // no folder part
    std::uint64_t size = 0;
    std::uint32_t crc = 0;      // of the content, not stored for an empty item
    std::uint64_t modified = 0; // Windows file time (100 ns steps since 1601)
    std::uint32_t attributes = 0;
};

// The one coder of the one folder, its output the one packed stream.
struct SevenZipCoder {
    QByteArray id;         // 0x21 for LZMA2
    QByteArray properties; // one dictionary byte for LZMA2
    std::uint64_t packedSize = 0;
};

// Size of the start header, before the packed stream.
constexpr int SevenZipStartHeaderSize = 32;

// The plain (not packed) end header of an archive holding `item`, whose content is the packed stream
// right after the start header, made by `coder`. An empty item has no coder: the header marks it an
// empty file and the archive holds no stream at all.
QByteArray SingleItemHeader(const SevenZipItem& item, const std::optional<SevenZipCoder>& coder);

// The start header of an archive whose end header `header` follows `packedSize` bytes of packed stream.
QByteArray StartHeader(std::uint64_t packedSize, const QByteArray& header);

// A modification time as the format stores it.
std::uint64_t WindowsFileTime(const timespec& time);

// The attributes of a regular file of mode `mode`: archive bit, with the Unix mode in the high half.
std::uint32_t RegularFileAttributes(mode_t mode);

} // namespace orvane::publish
