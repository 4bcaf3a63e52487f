#include "launcher/shortcuts.h"

#include "launcher/desktop_entry.h"
#include "util/errors.h"
#include "util/paths.h"
#include "util/text.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

namespace orvane {
bool IsShortcutName(const QString& linkName) {
    return IsPlainFileName(linkName);
}

bool WriteShortcuts(const ShortcutRequest& request, const LauncherPaths& paths) {
    // folders are made for the entries: never below the file system's root for want of a home
    if (!QDir::isAbsolutePath(paths.home) || paths.home == QStringLiteral("/")) {
        LogLine(paths, QStringLiteral("desktop entry: not written, no home folder"));
        return false;
    }
    const QString fileName = request.linkName + QStringLiteral(".desktop");
    const QString dataHome =
        QDir::isAbsolutePath(paths.dataHome) ? paths.dataHome : paths.home + QStringLiteral("/.local/share");

    const QString iconName = IconNameFor(request.title);
    // without the icon both entries still work, with the desktop's stand-in picture
    try {
        LogLine(paths,
                QStringLiteral("icon: installed ") + InstallIcon(dataHome, iconName, request.brandedIcon));
    } catch (const Error& error) {
        LogLine(paths, QStringLiteral("icon: not installed: ") + error.message());
    }

    DesktopEntry entry;
    entry.name = request.linkName;
    entry.comment = request.title;
    entry.exePath = paths.exePath;
    entry.workingDir = request.appDir;
    entry.icon = iconName;
    const QString shortcut = DesktopDirectory(paths.home, paths.configHome) + u'/' + fileName;
    try {
        WriteDesktopEntry(shortcut, entry);
        LogLine(paths, QStringLiteral("desktop entry: written ") + shortcut);
    } catch (const Error& error) {
        LogLine(paths,
                QStringLiteral("desktop entry: not written, tried again next start: ") + error.message());
        return false;
    }

    // the menu lists the game by the server's title
    entry.name = request.title;
    entry.categories = QStringLiteral("Game;");
    const QString menuEntry = dataHome + QStringLiteral("/applications/") + fileName;
    try {
        WriteDesktopEntry(menuEntry, entry);
        LogLine(paths, QStringLiteral("menu entry: written ") + menuEntry);
    } catch (const Error& error) {
        LogLine(paths, QStringLiteral("menu entry: not written: ") + error.message());
    }
    return true;
}

QString DesktopDirectory(const QString& home, const QString& configHome) {
    QFile dirs(configHome + QStringLiteral("/user-dirs.dirs"));
    if (dirs.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream in(&dirs);
        QString line;
        while (in.readLineInto(&line)) {
            line = line.trimmed();
            if (!line.startsWith(QStringLiteral("XDG_DESKTOP_DIR=")))
                continue;
            QString value = line.mid(line.indexOf(u'=') + 1).trimmed();
            if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
                value = value.mid(1, value.size() - 2);
            // the file holds either "$HOME/..." or an absolute path
            if (value == QStringLiteral("$HOME"))
                return home;
            if (value.startsWith(QStringLiteral("$HOME/")))
                return home + value.mid(5);
            if (value.startsWith(u'/'))
                return value;
        }
    }
    return home + QStringLiteral("/Desktop");
}

} // namespace orvane
