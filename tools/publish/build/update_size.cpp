/*
 * Totals what a release costs to download, for a new player and for one on the previous release,
 * and raises Error when the latter total passes a limit.
 */
#include "tools/publish/build/update_size.h"

#include "util/errors.h"

#include <QCoreApplication>

#include <algorithm>

namespace orvane::publish {

UpdateBytes CountUpdateBytes(const std::vector<ReleaseFile>& files, const std::vector<PatchEntry>& patches) {
    UpdateBytes bytes;
    for (const ReleaseFile& file : files) {
        bytes.newPlayer += file.archiveSize;
        if (!file.changed)
            continue;
        bytes.withoutPatches += file.archiveSize;
        // the launcher takes the patch from the version it holds, when there is one
        const auto patch = std::find_if(patches.begin(), patches.end(), [&](const PatchEntry& p) {
            return !file.entryKey.isEmpty() && !file.previousSha256.isEmpty() &&
                   p.entryKey == file.entryKey && p.sourceSha256 == file.previousSha256;
        });
        // A patch counts only when it is strictly smaller than the archive: beside an archive of
        // 1000 bytes, a patch of 400 adds 400 to withPatches, while one of 1000 adds the archive's
        // size and leaves patched as it was.
        if (patch != patches.end() && patch->size < file.archiveSize) {
            bytes.withPatches += patch->size;
            ++bytes.patched;
        } else {
            bytes.withPatches += file.archiveSize;
        }
    }
    return bytes;
}

void RefuseOversizedUpdate(const UpdateBytes& bytes, std::optional<qint64> limit) {
    // Without a limit nothing is refused, and a total equal to the limit still passes.
    if (limit && bytes.withPatches > *limit)
        throw Error(QCoreApplication::translate(
                        "UpdateSize", "a player on the previous release would download %1 bytes, more than "
                                      "--max-update-bytes %2: nothing was published")
                        .arg(bytes.withPatches)
                        .arg(*limit));
}

} // namespace orvane::publish
