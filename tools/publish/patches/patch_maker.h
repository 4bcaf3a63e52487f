#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace orvane::publish {

// The default level of a patch: slow to make once, small for every player.
constexpr int DefaultPatchLevel = 19;

// A zstd patch that rebuilds `target` from `source`: one frame naming its size, with a checksum, made
// with long-distance matching and `source` as the prefix, its window covering both files so any part
// of the old version can be reused anywhere in the new one. Empty when the two together are larger
// than the largest window a launcher accepts. Raises Error when a file cannot be read or the patch
// cannot be made.
std::optional<QByteArray> MakePatch(const QString& source, const QString& target, int level);

} // namespace orvane::publish
