#pragma once

#include <cstddef>
#include <functional>

namespace orvane::publish {

// Writes `size` bytes at `data` as LZMA2 chunks stored as they are, at most 64 KiB each, the first one
// resetting the dictionary: a decoder may begin there, and the coded chunks that follow begin with a
// reset of their own. Nothing for no bytes.
void WriteStoredLzma2(const char* data, std::size_t size,
                      const std::function<void(const char*, std::size_t)>& sink);

// The one byte that ends an LZMA2 stream.
inline constexpr char Lzma2EndMark = 0x00;

} // namespace orvane::publish
