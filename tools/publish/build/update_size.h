#pragma once

#include "update/manifest/manifest.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace orvane::publish {

// One file of a release as a player on the previous release meets it.
struct ReleaseFile {
    QString entryKey;          // F<n>, empty for the self entry
    qint64 archiveSize = 0;    // of its archive in this release
    bool changed = false;      // new or different from the previous release
    QByteArray previousSha256; // the file's SHA-256 in the previous release, empty when new
};

// What players download: one on the previous release, with the patches from it and without them, and a
// new player.
struct UpdateBytes {
    qint64 withoutPatches = 0;
    qint64 withPatches = 0;
    qint64 newPlayer = 0;
    qint64 patched = 0; // changed files a player on the previous release gets as a patch
};

UpdateBytes CountUpdateBytes(const std::vector<ReleaseFile>& files, const std::vector<PatchEntry>& patches);

// Raises Error when a player on the previous release would download more than `limit` bytes.
void RefuseOversizedUpdate(const UpdateBytes& bytes, std::optional<qint64> limit);

} // namespace orvane::publish
