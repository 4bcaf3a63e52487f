#pragma once

#include "util/unique_fd.h"

#include <QString>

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

} // namespace orvane
