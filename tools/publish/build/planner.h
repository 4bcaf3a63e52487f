#pragma once

#include "tools/publish/build/build_options.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace orvane::publish {

// One file a build publishes.
struct PlannedFile {
    QString relative;     // "/" separators
    QString manifestPath; // "\" separators; the name alone for the self file
    QString archive;      // relative to the output folder, as the launcher asks for it
    QString itemName;     // what the archive holds
    QString source;       // absolute path
    qint64 size = 0;
    bool startup = false;
    bool isSelf = false;
    QString linkTarget;     // relative to the game folder, for a link published as the file it names
    qint64 modifiedNs = -1; // the source's modification time (ns since 1970) as it was listed; -1: unknown
};

// What a build would publish, decided before anything is written.
struct BuildPlan {
    QString gameDir;                // canonical, ending in "/"
    QString outDir;                 // absolute with links resolved as far as it exists, ending in "/"
    std::vector<PlannedFile> files; // in manifest order
    std::optional<PlannedFile> self;
    QStringList excluded; // relative paths left out by --exclude
    QStringList warnings;
};

// Checks the options and the folders and lists what goes to which list. Writes nothing. Raises Error
// when an argument looks wrong (naming it), when a name cannot be published (listing them all), and,
// with `strict`, when a glob matches no file.
BuildPlan PlanBuild(const BuildOptions& options);

// `path` made absolute, with the links of its longest existing leading part resolved; the rest as
// written, "." and ".." folded. For a folder that may not exist yet.
QString ResolvedPath(const QString& path);

} // namespace orvane::publish
