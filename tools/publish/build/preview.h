#pragma once

#include "tools/publish/build/planner.h"

#include <QStringList>

namespace orvane::publish {

// What a build would change against the release in its output folder, found without packing.
struct ReleasePreview {
    QStringList added, changed, unchanged, removed; // manifest paths
    qint64 unchangedArchiveBytes = 0;               // archives a new player downloads as they are
    qint64 changedFileBytes = 0; // files to pack: their archives are at most about this size
};

// Compares the plan's files (their size and CRC-32) with the manifest in the plan's output folder.
ReleasePreview PreviewRelease(const BuildPlan& plan);

} // namespace orvane::publish
