#pragma once

#include "update/manifest.h"

#include <QString>

#include <atomic>

namespace orvane {

class PassReporter;

// What bringing one file up to date needs from its pass.
struct EntryContext {
    QString gameDir;    // ending in "/"
    QString updatesUrl; // ending in "/"
    QString userAgent;
    QString launcherName; // the launcher's own file, never an entry's target
    const std::atomic<bool>& stop;
    PassReporter& reporter;
    bool hashesRequired = false; // the list was verified by a key: every entry needs its SHA-256
};

// Why the launcher must not let an entry write `path` (its own files and working files), or an empty
// text when it may.
QString ReservedPathProblem(const QString& path, const QString& launcherName);

// The most a download of `entrySize` bytes' archive may bring: 7z adds little to what it cannot shrink.
qint64 ArchiveBound(qint64 entrySize);

// Fetches the entry's archive into <file>.utmp, unpacks its one item beside the file, and puts it in
// place only once its size and CRC-32 match the entry. With signed hashes the archive must also match its
// size and SHA-256 (a longer one is cut off) before it is unpacked, and the file its SHA-256. Returns false
// when a stop request cut it short (the partial download stays); raises Error with the reason when the entry
// cannot be brought up to date, leaving the old file as it was.
bool FetchEntry(const FileEntry& entry, const EntryContext& context);

// Removes what a run that was killed while fetching the entry may have left beside its file.
void RemoveWorkingFiles(const QString& file);

// Makes the folders of `relative` (a manifest path, "\" separators) under `gameDir`, refusing to pass
// through a link or anything that is not a folder. Returns the native folder path, ending in "/".
QString PrepareFolder(const QString& gameDir, const QString& relative);

} // namespace orvane
