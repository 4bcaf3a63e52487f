#pragma once

#include <QString>

namespace orvane {

// Manifest and built-in paths keep Windows backslashes in data; these turn them into native paths.

// `dir` (a native folder path ending in "/") joined with a relative path whose folders may be separated
// by backslashes.
QString JoinPath(const QString& dir, const QString& relative);

// The folder part of a path up to and including its last "/" or "\", empty when it has none.
QString DirectoryPart(const QString& path);

// The file name part of a path, after its last "/" or "\".
QString FileNamePart(const QString& path);

// An existing file or folder found whatever the letter case of its names (a game folder copied from
// Windows). Components that exist with the exact case are taken as they are; a component that exists
// only in another case is replaced by the name on disk; the rest stays as given. Where several names on
// disk differ from it only in case, the first of them in code-point order is taken (upper case before
// lower: "L2.ini" before "l2.ini"), the same one every time, so no write ever makes a third spelling.
QString FindCaseInsensitive(const QString& path);

// A manifest path that may be used: relative (no leading "\" or "/", no drive letter and colon) and
// without a ".." component.
bool IsUsableManifestPath(const QString& path);

} // namespace orvane
