#pragma once

#include "launcher/settings.h"

#include <QByteArray>
#include <QString>

namespace orvane {

// The one-time shortcuts LinkName asks for, on this system's desktop: desktop and menu entries on Linux
// (launcher/shortcuts.cpp), a shell link on Windows (launcher/shortcuts_win.cpp).
struct ShortcutRequest {
    QString linkName;       // the shortcut's file name without its extension
    QString title;          // the server's title: the menu's name and the shortcut's description
    QString appDir;         // the game folder, ending in "/": where the launcher starts
    QByteArray brandedIcon; // a checked icon.png of the branding folder; empty: the built-in icon
};

// Whether `linkName` names a single file in a folder here; one that does not is forgotten.
bool IsShortcutName(const QString& linkName);

// Writes the shortcuts, each step logged. True once the desktop's shortcut is written (LinkName is then
// forgotten); false when it should be tried again at the next start.
bool WriteShortcuts(const ShortcutRequest& request, const LauncherPaths& paths);

} // namespace orvane
