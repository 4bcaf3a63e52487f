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
