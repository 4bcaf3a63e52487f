#pragma once

#include "tools/publish/build/build_options.h"
#include "tools/publish/build/update_size.h"
#include "tools/publish/job/stopped.h"

#include <QString>
#include <QStringList>

namespace orvane::publish {

class BuildProgress;
class SigningKey;

struct BuildSummary {
    QStringList packed;    // manifest paths (and the self name) whose archive was written
    QStringList unchanged; // manifest paths whose archive was kept
    QStringList removed;   // files (relative to the output folder) no manifest named for the grace period
    QStringList waiting;   // files no longer named, kept for their grace period
    QStringList withdrawn; // manifest paths listed as removed, for launchers to delete
    QStringList warnings;
    qint64 files = 0;
    qint64 bytes = 0;        // of all files listed
    qint64 packedBytes = 0;  // of the files packed
    qint64 patches = 0;      // listed in the manifest
    UpdateBytes update;      // what players download from this release
    QStringList patchesMade; // paths of the patches this build made, relative to the output folder
    QStringList signedBy;    // key ids of the signature lines
    QString expires;         // the release's expiry, empty when it never expires
};

// Writes the update folder: one 7z archive per game file at the address the launcher asks for, the
// same bytes as an immutable object named by their SHA-256, then the manifest. Files whose size and
// CRC-32 match the previous manifest in the output folder keep their archive. Objects go first, then
// the new archives (packed beside their place and all renamed in only once every one is ready), then
// the manifest; what it stops naming stays for the grace period. A manifest larger than the bound
// is refused before anything is put in place. Raises Error when a name cannot be published or a step fails,
// and StoppedError when stopped; the previous manifest then stays in place.
BuildSummary BuildUpdateFolder(const BuildOptions& options, BuildProgress* progress);

// Puts `text` in place of the manifest at `path` at once: a reader sees the old file or the new one.
void WriteManifestFile(const QString& path, const QByteArray& text);

} // namespace orvane::publish
