#pragma once

#include <QString>

namespace orvane {

// Extracts every item of the 7z archive into `targetDir` (which must exist) under its stored relative
// name. Creates no folders: an item under a missing subfolder fails. Items are written into a staging
// folder first and moved over their targets only once the whole archive has been read without error,
// so a failed unpack leaves every existing file as it was. Raises Error with the reason on any failure
// (not a 7z file, damaged data, unsupported or encrypted item, unsafe name, no space, write refused).
void Unpack7z(const QString& archive, const QString& targetDir);

} // namespace orvane

#include <atomic>
#include <cstdint>

namespace orvane {

struct UnpackedFile {
    qint64 size = 0;
    std::uint32_t crc = 0;
};

// The archive must hold exactly one item: a regular file named exactly `itemName`. Its content is written
// to `destination`, a new file; writing stops with an Error once it passes `maxBytes`. Any other archive
// raises Error with the reason, and nothing is left at `destination`. Returns the size and CRC-32 of what
// was written.
UnpackedFile UnpackSingleItem(const QString& archive, const QString& itemName, qint64 maxBytes,
                              const QString& destination, const std::atomic<bool>* stop = nullptr);

} // namespace orvane
