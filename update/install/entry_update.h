#pragma once

#include "update/manifest/manifest.h"
#include "util/errors.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <atomic>

namespace orvane {

class DownloadDigest;
class StreamingUnpack;

// Where one entry's file and its working files are.
struct EntryFiles {
    QString target;  // the file itself, as found in the game folder (letter case ignored)
    QString archive; // its archive as downloaded: "<file>.utmp"

    // Where its new content is written before it is put in place: "<file>.new.utmp".
    QString staged() const;
};

// Why the launcher must not let an entry write `path` (its own files and working files), or an empty
// text when it may.
QString ReservedPathProblem(const QString& path, const QString& launcherName);

// Whether `path` (relative to the game folder) is a file the launcher's package puts beside it (its
// picture), which a release's [removed] section must never take from players.
bool IsShippedWithLauncher(const QString& path);

// The most a download of `entrySize` bytes' archive may bring: 7z adds little to what it cannot shrink.
qint64 ArchiveBound(qint64 entrySize);

// The files of an entry whose archive was downloaded to `archive` ("<file>.utmp").
EntryFiles EntryFilesOfArchive(const QString& archive);

// Makes the entry's folders under `gameDir` (ending in "/") and finds its file, which must be a plain
// file, a link, or missing. Raises Error with the reason otherwise.
EntryFiles PrepareEntryFiles(const FileEntry& entry, const QString& gameDir);

// The most the entry's archive may bring: its signed size when the list gives one, else ArchiveBound.
qint64 ArchiveLimit(const FileEntry& entry);

// The second half of bringing an entry up to date, once its archive is downloaded whole: with signed
// hashes the archive must match its size and SHA-256 before it is unpacked (and `hashesRequired`, a list
// verified by a key, makes them compulsory); its one item is unpacked beside the file (no larger than the
// signed file size, else than its header declares) and put in place only once its CRC-32 matches the
// entry, and with signed hashes its SHA-256. The entry's size field is never compared with the file. The
// archive and its resume record are removed whatever happens. Raises Error with the reason when the archive
// does not give the entry's file (or a stop request cut the work short), leaving the old file as it was.
// `digest`, when given, holds what the transfer hashed while the archive arrived. `streaming`, when given,
// unpacked the archive into the staged file while it arrived: once the archive passed its signed checks,
// that file is taken when the archive's headers describe exactly what was decoded (and it then matches
// the CRC-32 and the signed SHA-256 as any unpacked file must); else the archive is unpacked as usual.
struct EntryInstall {
    bool streamed = false;      // the file was unpacked while its archive arrived
    QString notStreamedBecause; // with a `streaming` given: why the file was not taken from it
};
EntryInstall InstallEntry(const FileEntry& entry, const EntryFiles& files, bool hashesRequired,
                          const std::atomic<bool>& stop, DownloadDigest* digest = nullptr,
                          StreamingUnpack* streaming = nullptr);

// Where the fault lies when an entry could not be put in place: in what was delivered (an archive or
// patch that does not give the file: another mirror may send a good one), or here (a file or folder that
// cannot be written, a full disk: no mirror helps, so the entry fails at once).
enum class InstallFault { Delivery, Local };
InstallFault FaultOf(const Error& error);

// The working files a run makes beside `file` while it fetches the entry (each ends in ".utmp"), in
// the same folder: `file` may be a path or a bare name.
QStringList WorkingFileNames(const QString& file);

// Removes what a run that was killed while fetching the entry may have left beside its file.
void RemoveWorkingFiles(const QString& file);

// Makes the folders of `relative` (a manifest path, "\" separators) under `gameDir`, refusing to pass
// through a link or anything that is not a folder. Returns the native folder path, ending in "/".
QString PrepareFolder(const QString& gameDir, const QString& relative);

} // namespace orvane
