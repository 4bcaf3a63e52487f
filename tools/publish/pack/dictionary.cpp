/*
 * Works out LZMA2 dictionary sizes by shifts alone: one from the level, the other the first rung
 * of a rising ladder that holds the file, capped by the level's size.
 */
#include "tools/publish/pack/dictionary.h"

#include <algorithm>

namespace orvane::publish {

qint64 LevelDictionary(int level) {
    level = std::clamp(level, 0, 9);
    return level <= 3   ? qint64(1) << (level * 2 + 16)
           : level <= 6 ? qint64(1) << (level + 19)
           : level <= 7 ? qint64(1) << 25
                        : qint64(1) << 26;
}

qint64 PackingDictionary(int level, qint64 size) {
    const qint64 levelDictionary = LevelDictionary(level);
    for (int i = 11; i <= 30; ++i) {
        // The rungs rise as 4096, 6144, 8192, 12288 and so on, so the first fit is the smallest:
        // 5000 bytes at level 5 get 6144.
        for (const qint64 candidate : {qint64(2) << i, qint64(3) << i}) {
            if (size <= candidate || candidate >= levelDictionary)
                return std::min(candidate, levelDictionary);
        }
    }
    return levelDictionary;
}

} // namespace orvane::publish
