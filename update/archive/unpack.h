#pragma once

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <cstdint>
#include <optional>

namespace orvane {

struct StreamedItem;

struct UnpackedFile {
    qint64 size = 0;
    std::uint32_t crc = 0; // standard CRC-32 of the bytes written
};

// Unpacks an entry's archive, which must hold exactly one item: a regular file named `itemName` (no
// folder part; the letter case may differ, as names compare on the platform the format comes from). Its
// content is written to `destination`, a new file (mode 0644; an existing file or link there is an
// error). The content may be no larger than `maxBytes` (the file's signed size) when given, else than the
// size the item's header declares; an item declared larger than that, or larger than the free room of
// the destination's file system, is refused before anything is written, and writing stops as soon as the
// content passes the bound. Anything else (not a 7z file, damaged data, a second item, another name, a
// folder or link item, an encrypted item, a raised `stop`, which is looked at between chunks) raises
// Error naming the reason; the destination is then removed. Returns the size and CRC-32 of what was
// written.
UnpackedFile UnpackSingleItem(const QString& archive, const QString& itemName, std::optional<qint64> maxBytes,
                              const QString& destination, const std::atomic<bool>* stop = nullptr);

// Where a 7z archive's first packed stream starts: right after its start header.
inline constexpr qint64 StreamedStreamOffset = 32;

// Whether what a StreamingUnpack made of `archive` (now whole) is its one item, as its headers describe
// it: the regular file `itemName` of no more than `maxBytes` (as UnpackSingleItem takes it), packed by one
// LZMA2 coder into the one stream that was decoded, from where it was decoded and of its length, unpacked
// to the item's size and to the CRC-32 the headers record for it. Empty when it is; else what differs, and
// the archive is then to be unpacked the usual way. Raises Error as UnpackSingleItem does when the archive
// cannot give that item at all.
QString StreamedItemProblem(const QString& archive, const QString& itemName, std::optional<qint64> maxBytes,
                            const StreamedItem& streamed);

} // namespace orvane
