#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <optional>
#include <vector>

namespace orvane::publish {

class BuildProgress;
class SigningKey;

enum class Packer {
    Auto,     // 7zz for all but small files when it is on the PATH, the linked library otherwise
    SevenZip, // 7zz for every file; a build without it fails
    Builtin,  // the linked library for every file
};

struct BuildOptions {
    QString gameDir;
    QString outDir;
    QStringList startupGlobs; // flag "c"; the rest get "n"
    QStringList excludeGlobs;
    QString selfFile; // the launcher executable, empty for none
    QString server;   // [misc] Server, empty to leave the launcher's default
    bool modifyHosts = false;
    int level = 6;        // LZMA2 preset
    unsigned threads = 0; // 0: one per core
    Packer packer = Packer::Auto;
    const std::atomic<bool>* stop = nullptr;    // once raised, the build ends with "Stopped"
    std::vector<const SigningKey*> signingKeys; // one signature line each; none: an unsigned list
    std::optional<qint64> expiresIn;            // seconds from now; none: the list does not expire
};

struct BuildSummary {
    QStringList packed;    // manifest paths (and the self name) whose archive was written
    QStringList unchanged; // manifest paths whose archive was kept
    QStringList removed;   // archives (relative to the output folder) of files that are gone
    QStringList warnings;
    qint64 files = 0;
    qint64 bytes = 0;       // of all files listed
    qint64 packedBytes = 0; // of the files packed
};

// Writes the update folder: one 7z archive per game file at the address the launcher asks for, then
// the manifest. Files whose size and CRC-32 match the previous manifest in the output folder keep
// their archive. Raises Error when a name cannot be published or a step fails; the previous
// manifest then stays in place.
BuildSummary BuildUpdateFolder(const BuildOptions& options, BuildProgress* progress);

// Puts `text` in place of the manifest at `path` at once: a reader sees the old file or the new one.
void WriteManifestFile(const QString& path, const QByteArray& text);

// Whether a "/"-separated relative path, or one of its leading folders, matches the glob ("*" and
// "?" stay within one folder name; letter case is ignored, as on the players' file systems).
bool MatchesGlob(const QString& glob, const QString& relativePath);

} // namespace orvane::publish
