#pragma once

#include "util/unique_fd.h"

#include <QString>

#include <functional>

namespace orvane {

// The file operations whose guarantees differ in how each system gives them; util/file_ops.cpp has
// them on POSIX, util/file_ops_win.cpp on Windows (wide-character names throughout). Every failure raises
// IoError naming the file.

// How OpenNoFollow opens a file.
enum class OpenFor {
    Read,      // an existing file, for reading
    Write,     // an existing file, for writing where it is (not truncated)
    CreateNew, // a new file, which must not exist, for reading and writing, with permissions `mode`
};

// Opens `path` as `how` says, never through a link or junction at its last name, never handed to
// programs started later, never blocking on a device or a pipe.
UniqueFd OpenNoFollow(const QString& path, OpenFor how, int mode = 0644);

// What is at a name, looked at without following a link there.
enum class NameKind { Missing, File, Folder, Link, Other };
NameKind KindAt(const QString& path);

// The bytes this user may still write on the volume that holds `folder`.
qint64 FreeBytes(const QString& folder);

// The top folder of the volume holding `path` (where it is mounted), for messages; `path` made
// absolute when the system cannot tell.
QString VolumeRootOf(const QString& path);

// Creates `path`, which must not exist, for appending, readable by its owner only. A link or anything
// else at the name is an error, never followed.
UniqueFd CreateNewFile(const QString& path);

// Creates a new file beside `path` (same folder, so that a rename stays on one volume) for writing, with
// permissions `mode` where the system has them; `tempPath` receives its name, which starts with a dot
// (hidden on POSIX; on Windows a hidden attribute would stay with the file once it is renamed).
UniqueFd CreateFileBeside(const QString& path, int mode, QString& tempPath);

// Puts `from` in place of `to`: whatever was at `to` (a file, a link) is replaced as a whole and never
// written through; on Windows also while another program holds `to` open with delete sharing.
void RenameReplacing(const QString& from, const QString& to);

// Removes the file or link `path`; false when there was nothing to remove.
bool RemoveFile(const QString& path);

// Writes what the file's descriptor holds through to the disk.
void SyncFile(int fd, const QString& what);

// Whether a whole new file may be put at `path`: nothing is there, or a regular file that may be
// written (not read-only, not a link, not a folder).
bool MayReplace(const QString& path);

// Calls `each` with every name in `folder` but "." and "..", and whether it is a link (or of a type
// the listing does not give); false when the folder cannot be listed.
bool ListFolder(const QString& folder,
                const std::function<void(const QString& name, bool linkOrUnknown)>& each);

// The same calls as open(2), fstat(2), lstat(2), posix_fadvise(2) and posix_fallocate(3), for the callers
// that word their own errors: failures set errno (on Windows too, from the system's error) and raise
// nothing.

// What OpenRaw opens a file for; one of the first three, with any of the others.
enum OpenBits : unsigned {
    kOpenRead = 0,
    kOpenWrite = 1u << 0,
    kOpenReadWrite = 1u << 1,
    kOpenCreateNew = 1u << 2, // created, and refused when anything is at the name (O_CREAT | O_EXCL)
    kOpenNoFollow = 1u << 3,  // a link at the last name is refused with ELOOP
    kOpenNoBlock = 1u << 4,   // a device or a pipe does not hold the call
};

// open(path, bits | O_CLOEXEC, mode): never handed to programs started later; invalid when refused.
UniqueFd OpenRaw(const QString& path, unsigned bits, int mode = 0644);

// What is at an open descriptor or a name, as far as the callers ask.
struct FileStatus {
    NameKind kind = NameKind::Missing;
    qint64 size = 0;
};
// fstat: false when the system cannot tell.
bool StatusOf(int fd, FileStatus& status);
// lstat: a link at the name is a Link, never followed; false when nothing is there (ENOENT) or the
// system cannot tell.
bool StatusAt(const QString& path, FileStatus& status);

// unlink: removes the file or link `path` itself; false when refused or nothing is there (ENOENT).
bool RemoveRaw(const QString& path);

// mkdir(path, 0755): false when refused (EEXIST when anything is at the name).
bool MakeFolderRaw(const QString& path);

// lseek(fd, 0, SEEK_END) in 64 bits: the file's length, the position moved there; -1 when refused.
qint64 SeekToEnd(int fd);

// Tells the system the file is read from start to end (a hint: nothing is reported).
void AdviseSequential(int fd);

// Reserves the file's first `size` bytes on the disk; 0, or the errno value of the refusal.
int ReserveBytes(int fd, qint64 size);

} // namespace orvane
