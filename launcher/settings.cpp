#include "launcher/settings.h"

#include "launcher/desktop_entry.h"
#include "util/errors.h"
#include "util/ini.h"
#include "util/runfile.h"
#include "util/text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace orvane {
namespace {

const QString kSettingsFile = QStringLiteral("updater.ini");
const QString kSection = QStringLiteral("main");

// The program icon for the desktop entry, copied out of the resources once.
QString ProvideIcon(const QString& home) {
    const QString dir = home + QStringLiteral("/.local/share/icons");
    const QString path = dir + QStringLiteral("/orvane.png");
    if (!QFileInfo::exists(path) && QDir().mkpath(dir))
        QFile::copy(QStringLiteral(":/assets/icon.png"), path);
    return path;
}

void MakeDesktopEntry(const QString& appDir, const LauncherPaths& paths) {
    const QString settingsPath = appDir + kSettingsFile;
    IniFile settings(settingsPath);
    const QString linkName = settings.ReadString(kSection, QStringLiteral("LinkName"), QString());
    if (linkName.isEmpty())
        return;
    // A name with a folder in it would put the file somewhere else: such a name makes no entry.
    if (IsPlainFileName(linkName)) {
        const QString desktop = DesktopDirectory(paths.home, paths.configHome);
        DesktopEntry entry;
        entry.name = linkName;
        entry.comment = QStringLiteral("Orvane L2");
        entry.exePath = paths.exePath;
        entry.workingDir = appDir;
        entry.icon = ProvideIcon(paths.home);
        WriteDesktopEntry(desktop + u'/' + linkName + QStringLiteral(".desktop"), entry);
    }
    // Tried once whatever came of it. A settings file that cannot be written must not keep the
    // launcher from starting; the entry is then simply made again next time.
    try {
        settings.DeleteKey(kSection, QStringLiteral("LinkName"));
    } catch (const Error&) {
    }
}

} // namespace

const char* const DefaultNewsUrl = ORVANE_DEFAULT_NEWS_URL;
const char* const DefaultUpdatesUrl = ORVANE_DEFAULT_UPDATES_URL;

LauncherPaths LauncherPaths::FromEnvironment() {
    LauncherPaths paths;
    paths.exePath = QCoreApplication::applicationFilePath();
    paths.home = qEnvironmentVariable("HOME");
    if (paths.home.isEmpty())
        paths.home = QDir::homePath();
    paths.configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!QDir::isAbsolutePath(paths.configHome))
        paths.configHome = paths.home + QStringLiteral("/.config");
    paths.hostsFile = QStringLiteral("/etc/hosts");
    paths.scriptRunner = ScriptRunnerPath();
    return paths;
}

LauncherSettings LoadSettings(const QString& appDir) {
    const IniFile settings(appDir + kSettingsFile);
    return {
        settings.ReadString(kSection, QStringLiteral("NewsUrl"), QString::fromUtf8(DefaultNewsUrl)),
        settings.ReadString(kSection, QStringLiteral("UpdatesUrl"), QString::fromUtf8(DefaultUpdatesUrl))};
}

LauncherSetup SetUpLauncher(const LauncherPaths& paths) {
    LauncherSetup setup;
    // already without a trailing "/", but for the root itself
    setup.exeDir = QFileInfo(paths.exePath).absolutePath();
    // The archive reader is linked in: there is no library file to place beside the launcher.
    setup.appDir = setup.exeDir + u'/';
    setup.settings = LoadSettings(setup.appDir);
    MakeDesktopEntry(setup.appDir, paths);
    return setup;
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
