#pragma once

#include "update/manifest/manifest.h"

#include <QString>
#include <QStringList>

namespace orvane {

// Where an archive is fetched from, relative to the update folder. A release that publishes immutable
// objects names each archive by its signed SHA-256 under [release] objects
// ("<objects><2 hex>/<64 hex>.7z"), so a release published during a pass never changes what the pass
// fetches; otherwise, or without signed hashes, the legacy "<path>.7z" that each release overwrites.
QString ArchiveSourcePath(const ManifestRelease& release, const std::optional<SignedHashes>& hashes,
                          const QString& legacyPath);
QString ArchiveSourcePath(const ManifestRelease& release, const FileEntry& entry);
QString ArchiveSourcePath(const ManifestRelease& release, const SelfEntry& entry);

// Whether the archive comes from the immutable objects rather than the legacy path.
bool FromObjects(const ManifestRelease& release, const std::optional<SignedHashes>& hashes);

// What a release names in its update folder: the archives at their legacy paths, and its immutable
// objects (each entry's archive with signed hashes when the release publishes objects, and the patches),
// each once, in the manifest's order.
struct NamedFiles {
    QStringList archives;
    QStringList objects;
};
NamedFiles FilesNamedBy(const Manifest& manifest);

} // namespace orvane
