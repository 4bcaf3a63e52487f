#pragma once

#include <QByteArray>
#include <QString>

namespace orvane {

// The hosts file itself, on each system: game/hosts_file.cpp (POSIX), game/hosts_file_win.cpp.

// The system's hosts file: /etc/hosts, or hosts under the system folder's drivers\etc on Windows.
QString SystemHostsPath();

// The line end the system's hosts file is written with: LF, or CR LF on Windows.
QByteArray HostsLineEnd();

// The file's bytes. Throws IoError "Cannot read the hosts file <path>: <reason>".
QByteArray ReadHostsFile(const QString& path);

// Puts `content` in place of the hosts file `path` as a whole (a new file beside it, then a rename),
// keeping its permissions and owner, or rewrites it where it is when a rename cannot keep them. A
// read-only file is left alone. Throws IoError "Cannot write the hosts file <path>: <reason>".
void ReplaceHostsFile(const QString& path, const QByteArray& content);

} // namespace orvane
