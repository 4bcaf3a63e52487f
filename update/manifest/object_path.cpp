#include "update/manifest/object_path.h"

namespace orvane {

bool FromObjects(const ManifestRelease& release, const std::optional<SignedHashes>& hashes) {
    // the hashes were parsed as 64 lower-case hex digits; anything else keeps the legacy path
    return release.objects && hashes && hashes->archiveSha256.size() == 64;
}

QString ArchiveSourcePath(const ManifestRelease& release, const std::optional<SignedHashes>& hashes,
                          const QString& legacyPath) {
    if (!FromObjects(release, hashes))
        return legacyPath;
    return ObjectPath(*release.objects, hashes->archiveSha256, QStringLiteral(".7z"));
}

QString ArchiveSourcePath(const ManifestRelease& release, const FileEntry& entry) {
    return ArchiveSourcePath(release, entry.hashes, entry.archivePath());
}

QString ArchiveSourcePath(const ManifestRelease& release, const SelfEntry& entry) {
    return ArchiveSourcePath(release, entry.hashes, entry.archivePath());
}

} // namespace orvane
