#pragma once

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <cstdint>

namespace orvane {

struct UnpackedFile {
    qint64 size = 0;
    std::uint32_t crc = 0; // standard CRC-32 of the bytes written
};

// Unpacks an entry's archive, which must hold exactly one item: a regular file named exactly
// `itemName` (no folder part). Its content is written to `destination`, a new file (mode 0644; an
// existing file or link there is an error). Writing stops as soon as the content passes `maxBytes`.
// Anything else (not a 7z file, damaged data, a second item, another name, a folder or link item, an
// encrypted item, a raised `stop`, which is looked at between chunks) raises Error naming the reason;
// the destination is then removed. Returns the size and CRC-32 of what was written.
UnpackedFile UnpackSingleItem(const QString& archive, const QString& itemName, qint64 maxBytes,
                              const QString& destination, const std::atomic<bool>* stop = nullptr);

// Extracts every item of the 7z archive into `targetDir` (which must exist) under its stored relative
// name. Creates no folders: an item under a missing subfolder fails. Items are written into a staging
// folder first and moved over their targets only once the whole archive has been read without error,
// so a failed unpack leaves every existing file as it was. Raises Error with the reason on any failure
// (not a 7z file, damaged data, unsupported or encrypted item, unsafe name, no space, write refused).
void Unpack7z(const QString& archive, const QString& targetDir);

} // namespace orvane
