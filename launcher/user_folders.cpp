#include "launcher/settings.h"

#include "util/runfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace orvane {

LauncherPaths LauncherPaths::FromEnvironment() {
    LauncherPaths paths;
    paths.exePath = QCoreApplication::applicationFilePath();
    paths.updateKeys = QString::fromLatin1(BuildUpdateKeys).split(u',', Qt::SkipEmptyParts);
    paths.home = qEnvironmentVariable("HOME");
    if (paths.home.isEmpty())
        paths.home = QDir::homePath();
    paths.configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!QDir::isAbsolutePath(paths.configHome))
        paths.configHome = paths.home + QStringLiteral("/.config");
    paths.dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (!QDir::isAbsolutePath(paths.dataHome))
        paths.dataHome = paths.home + QStringLiteral("/.local/share");
    QString stateHome = qEnvironmentVariable("XDG_STATE_HOME");
    if (!QDir::isAbsolutePath(stateHome))
        stateHome = paths.home + QStringLiteral("/.local/state");
    paths.stateDir = stateHome + QStringLiteral("/orvane");
    paths.runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // without one, a folder of this user's own in the shared temporary folder (checked before use)
    if (!QDir::isAbsolutePath(paths.runtimeDir) || !QFileInfo(paths.runtimeDir).isDir())
        paths.runtimeDir = QDir::tempPath() + QStringLiteral("/orvane-%1").arg(::getuid());
    paths.hostsFile = QStringLiteral("/etc/hosts");
    paths.scriptRunner = ScriptRunnerPath();
    return paths;
}

QString GameFolderProblem(const QString& exeDir) {
    const QString advice = QCoreApplication::translate(
        "Settings", "Copy orvane, orvane-script and orvane.png into the game folder (the folder that holds "
                    "the game's system folder) and start orvane from there.");
    const QString dir = QDir::cleanPath(exeDir);
    if (dir == u"/usr" || dir.startsWith(QStringLiteral("/usr/")))
        return QCoreApplication::translate(
                   "Settings",
                   "This launcher is an installed copy in %1; it runs only from a game folder, which it "
                   "keeps up to date. %2")
            .arg(dir, advice);
    if (::access(QFile::encodeName(dir).constData(), W_OK) != 0)
        return QCoreApplication::translate(
                   "Settings", "The launcher keeps the game folder it runs from up to date, but %1 cannot be "
                               "written (%2). %3")
            .arg(dir, QString::fromLocal8Bit(std::strerror(errno)), advice);
    return {};
}

} // namespace orvane
