#pragma once

#include "update/manifest/manifest.h"

#include <QString>
#include <QStringList>

#include <atomic>

namespace orvane {

// What became of the files a manifest lists as removed.
struct WithdrawnOutcome {
    QStringList deleted; // manifest paths
    QStringList kept;    // "<path>: <why>", for files that are there but were left alone
};

// Deletes each game file that the manifest's [removed] section names, only while it still holds the
// version that was last published (its CRC-32 equals the entry's). Never a path outside `gameDir`, a
// path reached through a link, anything but a regular file, a path the manifest still publishes, the
// self entry's name or one of the launcher's own files and working files (ReservedPathProblem, with
// `launcherName`) and the files shipped beside it (IsShippedWithLauncher). Letter case of the names is
// matched as the passes match it. Gives up between files once
// `stop` is set. Errors of one file are reported in `kept`, not raised.
WithdrawnOutcome DeleteWithdrawnFiles(const Manifest& manifest, const QString& gameDir,
                                      const QString& launcherName, const std::atomic<bool>& stop);

} // namespace orvane
