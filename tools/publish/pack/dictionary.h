#pragma once

#include <QtGlobal>

namespace orvane::publish {

// The dictionary of LZMA2 at `level` (0 to 9) as 7-Zip's encoder sets it: 64 KiB at 0, 16 MiB at 5,
// 64 MiB at 8 and 9.
qint64 LevelDictionary(int level);

// The dictionary for a file of `size` bytes at `level`: the smallest of 2^n and 3 * 2^(n-1) bytes, at
// least 4 KiB, that holds the whole file, and never more than the level's own. A larger one only costs
// set-up time and memory, for the packer and for every launcher unpacking it.
qint64 PackingDictionary(int level, qint64 size);

} // namespace orvane::publish
