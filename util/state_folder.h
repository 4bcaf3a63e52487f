#pragma once

#include <QString>

namespace orvane {

// The launcher keeps its log and lock files per game folder in one per-user state folder
// ($XDG_STATE_HOME/orvane). Each game folder's files are named by its key.

// A file-name-safe key for one game folder: the folder's last name (ASCII letters, digits, ".", "_"
// and "-"; anything else becomes "_"; at most 32 characters) and the first 12 hex digits of the
// SHA-256 of its canonical absolute path, as "<name>-<hash>". The same folder reached by another
// spelling (a trailing "/", "..", a link) has the same key.
QString GameFolderKey(const QString& gameDir);

// Makes `dir` and every missing folder above it, each readable by its owner only (0700). Throws
// IoError when something in the way is not a folder or cannot be made.
void MakeStateFolder(const QString& dir);

// Makes `dir` (its parent must exist) readable by its owner only, or checks the one that is there: it
// must be a folder, not a link, owned by this user and closed to everyone else. Throws IoError
// otherwise. For what must not be reachable by other users of a shared folder (a local socket in the
// temporary folder, which another user could otherwise make first).
void RequirePrivateFolder(const QString& dir);

} // namespace orvane
