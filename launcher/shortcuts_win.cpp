#include "launcher/shortcuts.h"

#include "launcher/shell_link.h"
#include "util/errors.h"

#include <QDir>

namespace orvane {
bool IsShortcutName(const QString& linkName) {
    return IsWindowsLinkName(linkName);
}

bool WriteShortcuts(const ShortcutRequest& request, const LauncherPaths& paths) {
    // the shell link shows the launcher's own icon (its resources): a branded build carries the
    // operator's picture there
    try {
        const QString link =
            WriteDesktopShortcut(request.linkName, QDir::toNativeSeparators(paths.exePath),
                                 QDir::toNativeSeparators(QDir::cleanPath(request.appDir)), request.title);
        LogLine(paths, QStringLiteral("desktop shortcut: written ") + link);
        return true;
    } catch (const Error& error) {
        LogLine(paths,
                QStringLiteral("desktop shortcut: not written, tried again next start: ") + error.message());
        return false;
    }
}

} // namespace orvane
