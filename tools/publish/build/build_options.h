#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <optional>
#include <vector>

namespace orvane::publish {

class SigningKey;

enum class Packer {
    Auto,     // 7zz for all but small files when it is on the PATH, the linked library otherwise
    SevenZip, // 7zz for every file; a build without it fails
    Builtin,  // the linked library for every file
};

// What the operator asked a build for.
struct BuildOptions {
    QString gameDir;
    QString outDir;
    QStringList startupGlobs; // flag "c"; the rest get "n"
    QStringList excludeGlobs;
    bool strict = false;                  // a glob that matches no file is an error, not a warning
    bool checksum = false;                // every file read for its CRC-32, whatever the scan record says
    bool followLinks = false;             // a file link inside the game folder publishes the file it names
    bool allowPlayerFiles = false;        // files the launcher edits on players' machines may be published
    std::optional<qint64> maxUpdateBytes; // the most a player on the previous release may download
    QString selfFile;                     // the launcher executable, empty for none
    QString server;                       // [misc] Server, empty to leave the launcher's default
    bool modifyHosts = false;
    int level = 6;        // LZMA2 preset
    unsigned threads = 0; // 0: one per core
    Packer packer = Packer::Auto;
    const std::atomic<bool>* stop = nullptr;    // once raised, the build ends with StoppedError
    std::vector<const SigningKey*> signingKeys; // one signature line each; none: an unsigned list
    std::optional<qint64> expiresIn;            // seconds from now; none: the list does not expire
    int patchHistory = 3;                       // earlier versions patches are made from; 0: none
    int patchLevel = 19;                        // zstd level of the patches
    // The size field of [files] and [self]: the archive's byte count, as the format defines it, or the
    // file's, which launchers of this project before it accepted alone.
    bool fileSizeField = false;
    // What the new manifest stops naming (objects, legacy archives, patches) stays this long, for
    // players who read the previous one a moment ago.
    qint64 graceSeconds = qint64(3) * 86400;
    qint64 now = 0; // seconds since 1970 for the grace list; 0: the clock's
    // The largest manifest written; none: the launcher's bound (ManifestMaxBytes).
    std::optional<qint64> manifestMaxBytes;
};

} // namespace orvane::publish
