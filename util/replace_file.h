#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

// windows.h (which curl.h brings in through winsock2.h) names ReplaceFileW ReplaceFile: a file that saw it
// first would declare and call orvane::ReplaceFileW, which nothing defines
#ifdef ReplaceFile
#undef ReplaceFile
#endif

namespace orvane {

// Writes `content` to a new file beside `path` and renames it over `path`, with permissions `mode`.
// Whatever was at the name (an old file, a link planted there) is replaced, never written through, and
// nobody ever sees a half-written file. The folder must exist. Throws IoError naming `path`.
void ReplaceFile(const QString& path, const QByteArray& content, mode_t mode);

} // namespace orvane
