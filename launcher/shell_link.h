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

// A LinkName that names one file in a folder on Windows: a plain file name (IsPlainFileName), not a
// device (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, with any extension), not ending in a dot or a
// blank (which the system would drop, naming another file).
bool IsWindowsLinkName(const QString& linkName);

// The launcher's desktop shortcut <desktop>\<linkName>.lnk: `program` started in `workingDir`, the
// server's title as its description, the program's own first icon. Returns the link's path. Throws Error
// when the name is refused (IsWindowsLinkName) or the link cannot be saved; nothing is written then.
QString WriteDesktopShortcut(const QString& linkName, const QString& program, const QString& workingDir,
                             const QString& serverTitle);

} // namespace orvane
