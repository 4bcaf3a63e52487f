/*
 * Chooses where an archive is fetched from and lists what a release names in its update folder.
 * The FileEntry and SelfEntry overloads hand their hashes and legacy path to one common function,
 * which asks FromObjects whether the immutable object or the legacy path applies.
 */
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
    // Both dereferences rely on FromObjects having returned true.
    return ObjectPath(*release.objects, hashes->archiveSha256, QStringLiteral(".7z"));
}

QString ArchiveSourcePath(const ManifestRelease& release, const FileEntry& entry) {
    return ArchiveSourcePath(release, entry.hashes, entry.archivePath());
}

QString ArchiveSourcePath(const ManifestRelease& release, const SelfEntry& entry) {
    return ArchiveSourcePath(release, entry.hashes, entry.archivePath());
}

NamedFiles FilesNamedBy(const Manifest& manifest) {
    NamedFiles named;
    // The legacy path is listed even when the archive also has an object, so one entry can add to
    // both lists.
    const auto add = [&](const QString& archive, const std::optional<SignedHashes>& hashes) {
        named.archives.append(archive);
        if (manifest.release.objects && hashes)
            named.objects.append(
                ObjectPath(*manifest.release.objects, hashes->archiveSha256, QStringLiteral(".7z")));
    };
    for (const FileEntry& entry : manifest.files) {
        if (entry.usable())
            add(entry.archivePath(), entry.hashes);
    }
    if (manifest.self && manifest.self->usable())
        add(manifest.self->archivePath(), manifest.self->hashes);
    // Patches carry their own path and are listed whether or not the release publishes objects for
    // its archives.
    for (const PatchEntry& patch : manifest.patches) {
        if (patch.usable())
            named.objects.append(patch.path);
    }
    // Entries may share an archive; the first occurrence stays, which keeps the manifest's order.
    named.archives.removeDuplicates();
    named.objects.removeDuplicates();
    return named;
}

} // namespace orvane
