#pragma once

// Windows only: the desktop shortcut as a shell link (launcher/shell_link_win.cpp), where the Linux build
// writes a desktop entry (launcher/desktop_entry.h).

#include <QString>

namespace orvane {

struct ShellLink {
    QString target;           // the program started, a full path
    QString workingDirectory; // its current folder
    QString description;      // the server's title
    QString iconPath;         // a file holding the icon (the launcher itself)
    int iconIndex = 0;
};

// Saves `link` as the shell link `path` (<desktop>\<LinkName>.lnk), replacing one that is there.
// Throws Error with the system's reason.
void WriteShellLink(const QString& path, const ShellLink& link);

// The shell link `path` as the shell reads it. Throws Error when it cannot be loaded.
ShellLink ReadShellLink(const QString& path);

// The current user's desktop folder (the known folder), without a trailing separator.
QString DesktopFolder();

} // namespace orvane
