#pragma once

#include "update/manifest/manifest.h"

#include <QString>

#include <atomic>
#include <optional>
#include <vector>

namespace orvane {

// The working file a patch is downloaded to, beside the entry's file.
extern const QString PatchDownloadSuffix; // ".patch.utmp"

// The patch among `patches` (the entry's, from the manifest) that applies to the entry's file as it is
// at `localFile`: the first whose source SHA-256 equals the file's. None when the entry has no signed
// hashes to check the result against, when the file is missing or not a plain file, or when no patch
// was made from its version. The file is hashed only when there is a patch to choose.
std::optional<PatchEntry> PatchForLocalFile(const FileEntry& entry, const std::vector<PatchEntry>& patches,
                                            const QString& localFile, const std::atomic<bool>& stop);

// Rebuilds the entry's file `target` from its current version and the downloaded `patchFile`: the
// patch must have the size and SHA-256 the manifest names; the result, staged beside the file, must
// have the entry's size and signed SHA-256; only then does it replace the file. The patch, its resume
// record and the staged file are removed whatever happens. Raises Error saying why when the file cannot be
// rebuilt (the old file stays as it was: the caller falls back to the archive); false when a stop request cut
// it short.
bool InstallFromPatch(const FileEntry& entry, const PatchEntry& patch, const QString& target,
                      const QString& patchFile, const std::atomic<bool>& stop);

} // namespace orvane
