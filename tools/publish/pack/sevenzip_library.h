#pragma once

#include <QString>

#include <cstdint>
#include <functional>

namespace orvane::publish {

// PackSingleFile through libarchive's 7z writer, as the tool packed small files before it wrote the
// archives itself: the same kind of archive, but with the writer's fixed dictionary (8 MiB at level 5)
// for every file, which makes packing many small files many times slower. Kept to compare the two
// (bench_pack, the packer tests); the build no longer uses it.
std::uint32_t PackSingleFileWithLibrary(const QString& source, const QString& itemName,
                                        const QString& destination, int level,
                                        const std::function<void(std::int64_t)>& onBytes = {});

} // namespace orvane::publish
