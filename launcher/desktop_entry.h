#pragma once

#include <QString>

namespace orvane {

struct DesktopEntry {
    QString name;
    QString comment;
    QString exePath;
    QString workingDir;
    QString icon;
};

// The text of a desktop entry file starting the program at exePath in workingDir.
QString DesktopEntryText(const DesktopEntry& entry);

// Writes the entry to `path`, replacing a file of that name, executable by its owner and readable by
// all. Returns false when the file could not be written; the caller does not report it.
bool WriteDesktopEntry(const QString& path, const DesktopEntry& entry);

// Exec value for one program path: quoted, with the characters that a quoted argument and a
// string value need escaped.
QString DesktopExecValue(const QString& program);

// A string value: backslashes and control characters escaped, a leading blank kept.
QString DesktopStringValue(const QString& value);

} // namespace orvane
