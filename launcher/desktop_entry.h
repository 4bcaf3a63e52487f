#pragma once

#include <QByteArray>
#include <QString>

namespace orvane {

struct DesktopEntry {
    QString name;
    QString comment;
    QString exePath;
    QString workingDir;
    QString icon;       // an icon theme name ("orvane-orvane-l2") or a file path; none when empty
    QString categories; // menu categories ("Game;"); none when empty
};

// The text of a desktop entry file starting the program at exePath in workingDir.
QString DesktopEntryText(const DesktopEntry& entry);

// Writes the entry to `path`, replacing a file or link of that name without writing through it,
// executable by its owner and readable by all. The folder is made when missing. Throws IoError.
void WriteDesktopEntry(const QString& path, const DesktopEntry& entry);

// The icon theme name of a launcher branded `serverTitle`: "orvane-" and the title in lower-case
// ASCII letters and digits, every other run of characters one "-" ("Orvane L2" -> "orvane-orvane-l2"),
// so each server's launchers keep their own icon. A title with characters beyond that (another
// alphabet) gets 8 hex digits of its SHA-256 too, so two such titles never share one; "orvane" alone
// for an empty title.
QString IconNameFor(const QString& serverTitle);

// Puts the program's icon where icon themes are looked up: `<dataHome>/icons/hicolor/256x256/apps/`
// + iconName + ".png", replacing what is there, folders made when missing. `iconName` is one of
// IconNameFor's; `png` is the icon's file (the branding's, already checked), the built-in one when
// empty. Returns its path; throws IoError.
QString InstallIcon(const QString& dataHome, const QString& iconName, const QByteArray& png = {});

// Exec value for one program path: quoted, with the characters that a quoted argument and a
// string value need escaped.
QString DesktopExecValue(const QString& program);

// A string value: backslashes and control characters escaped, a leading blank kept.
QString DesktopStringValue(const QString& value);

} // namespace orvane
