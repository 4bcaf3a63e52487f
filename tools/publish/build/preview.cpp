/*
 * Sorts the plan's files into added, changed and unchanged by comparing them with the usable
 * entries of the manifest in the output folder. Entries that no planned file names any more are
 * removed. Sizes are summed on the way, from the source for files to pack and from the archive for
 * those kept.
 */
#include "tools/publish/build/preview.h"

#include "update/crypto/crc.h"
#include "update/manifest/manifest.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

namespace orvane::publish {

ReleasePreview PreviewRelease(const BuildPlan& plan) {
    ReleasePreview preview;
    QHash<QString, FileEntry> before;
    QFile file(plan.outDir + QString::fromLatin1(Manifest::FileName));
    // With no manifest to open, `before` stays empty and every planned file counts as added.
    if (file.open(QIODevice::ReadOnly)) {
        for (const FileEntry& entry : Manifest::parse(file.readAll()).files) {
            if (entry.usable())
                before.insert(entry.path, entry);
        }
    }
    QSet<QString> published;
    for (const PlannedFile& planned : plan.files) {
        published.insert(planned.manifestPath);
        const auto old = before.constFind(planned.manifestPath);
        if (old == before.constEnd()) {
            preview.added.append(planned.manifestPath);
            preview.changedFileBytes += planned.size;
            continue;
        }
        // The size in the entry's hashes wins over its plain size field when it is there.
        const qint64 oldSize = old->hashes && old->hashes->fileSize ? *old->hashes->fileSize : old->size;
        const QFileInfo archive(plan.outDir + planned.archive);
        // the same test a build makes before it keeps an archive
        if (oldSize == planned.size && archive.isFile() && old->crc == CrcText(FileCRC32(planned.source))) {
            // The CRC-32 of the source is worked out only after the size and the archive have
            // passed, which spares reading files already known to differ.
            preview.unchanged.append(planned.manifestPath);
            preview.unchangedArchiveBytes += archive.size();
        } else {
            preview.changed.append(planned.manifestPath);
            preview.changedFileBytes += planned.size;
        }
    }
    for (auto it = before.constBegin(); it != before.constEnd(); ++it) {
        if (!published.contains(it.key()))
            preview.removed.append(it.key());
    }
    // QHash has no fixed order, so the list is sorted to read the same on each run.
    preview.removed.sort();
    return preview;
}

} // namespace orvane::publish
