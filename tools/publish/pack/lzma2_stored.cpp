/*
 * Frames raw bytes as a run of stored chunks, each a three-byte header followed by its data,
 * without an end mark.
 */
#include "tools/publish/pack/lzma2_stored.h"

#include <algorithm>

namespace orvane::publish {

namespace {

constexpr std::size_t StoredChunk = 64 << 10;
constexpr char StoredResettingDictionary = 0x01;
constexpr char StoredKeepingDictionary = 0x02;

} // namespace

void WriteStoredLzma2(const char* data, std::size_t size,
                      const std::function<void(const char*, std::size_t)>& sink) {
    for (std::size_t done = 0; done < size;) {
        const std::size_t chunk = std::min(StoredChunk, size - done);
        // The size goes in less one, high byte first, so a full chunk of 65536 fits 16 bits as FF
        // FF.
        const char header[3] = {done == 0 ? StoredResettingDictionary : StoredKeepingDictionary,
                                char((chunk - 1) >> 8), char((chunk - 1) & 0xFF)};
        sink(header, sizeof header);
        sink(data + done, chunk);
        done += chunk;
    }
}

} // namespace orvane::publish
