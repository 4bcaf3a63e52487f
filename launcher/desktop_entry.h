#pragma once

#include <QString>

namespace orvane {

struct DesktopEntry {
    QString name;
    QString comment;
    QString exePath;
    QString workingDir;
    QString icon;       // an icon theme name ("orvane") or a file path; none when empty
    QString categories; // menu categories ("Game;"); none when empty
};

// The text of a desktop entry file starting the program at exePath in workingDir.
QString DesktopEntryText(const DesktopEntry& entry);

// Writes the entry to `path`, replacing a file or link of that name without writing through it,
// executable by its owner and readable by all. The folder is made when missing. Throws IoError.
void WriteDesktopEntry(const QString& path, const DesktopEntry& entry);

// The icon theme name under which InstallIcon puts the program's icon.
extern const char* const IconName;

// Puts the program's icon where icon themes are looked up: `<dataHome>/icons/hicolor/256x256/apps/`
// + IconName + ".png", replacing what is there, folders made when missing. Returns its path; throws
// IoError.
QString InstallIcon(const QString& dataHome);

// Exec value for one program path: quoted, with the characters that a quoted argument and a
// string value need escaped.
QString DesktopExecValue(const QString& program);

// A string value: backslashes and control characters escaped, a leading blank kept.
QString DesktopStringValue(const QString& value);

} // namespace orvane
