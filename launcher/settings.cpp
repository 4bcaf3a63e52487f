#include "launcher/settings.h"

#include "launcher/desktop_entry.h"
#include "util/errors.h"
#include "util/ini.h"
#include "util/paths.h"
#include "util/run_log.h"
#include "util/runfile.h"
#include "util/text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace orvane {
namespace {

const QString kSettingsFile = QStringLiteral("updater.ini");
const QString kSection = QStringLiteral("main");

void Log(const LauncherPaths& paths, const QString& line) {
    if (paths.log)
        paths.log->write(line);
}

// LinkName is a one-time request: once met, or once it proves impossible, it goes. A settings file
// that cannot be written must not keep the launcher from starting; the entry is then made again.
void ForgetLinkName(IniFile& settings, const LauncherPaths& paths) {
    try {
        settings.DeleteKey(kSection, QStringLiteral("LinkName"));
    } catch (const Error& error) {
        Log(paths, QStringLiteral("settings: LinkName stays: ") + error.message());
    }
}

// The settings file in any letter case (a folder copied from Windows may hold "Updater.ini").
QString SettingsPath(const QString& appDir) {
    return FindCaseInsensitive(appDir + kSettingsFile);
}

// A name for the desktop: no control characters (no new line ends the entry's line early), bounded.
QString DisplayName(const QString& text) {
    QString name;
    for (const QChar c : text) {
        if (!c.isNonCharacter() && c.category() != QChar::Other_Control &&
            c.category() != QChar::Other_Format)
            name += c;
    }
    return name.trimmed().left(100);
}

void MakeDesktopEntries(const QString& appDir, const LauncherSettings& loaded, const LauncherPaths& paths,
                        const QByteArray& brandedIcon) {
    IniFile settings(SettingsPath(appDir));
    const QString linkName = settings.ReadString(kSection, QStringLiteral("LinkName"), QString());
    if (linkName.isEmpty())
        return;
    // A name with a folder in it would put the file somewhere else, now and on every later start.
    if (!IsPlainFileName(linkName)) {
        Log(paths, QStringLiteral("desktop entry: LinkName \"%1\" is not a plain file name").arg(linkName));
        ForgetLinkName(settings, paths);
        return;
    }
    // folders are made for the entries: never below the file system's root for want of a home
    if (!QDir::isAbsolutePath(paths.home) || paths.home == QStringLiteral("/")) {
        Log(paths, QStringLiteral("desktop entry: not written, no home folder"));
        return;
    }
    const QString fileName = linkName + QStringLiteral(".desktop");
    const QString title = loaded.entryName.isEmpty() ? QString::fromUtf8(ServerTitle) : loaded.entryName;
    const QString dataHome =
        QDir::isAbsolutePath(paths.dataHome) ? paths.dataHome : paths.home + QStringLiteral("/.local/share");

    const QString iconName = IconNameFor(title);
    // without the icon both entries still work, with the desktop's stand-in picture
    try {
        Log(paths, QStringLiteral("icon: installed ") + InstallIcon(dataHome, iconName, brandedIcon));
    } catch (const Error& error) {
        Log(paths, QStringLiteral("icon: not installed: ") + error.message());
    }

    DesktopEntry entry;
    entry.name = linkName;
    entry.comment = title;
    entry.exePath = paths.exePath;
    entry.workingDir = appDir;
    entry.icon = iconName;
    const QString shortcut = DesktopDirectory(paths.home, paths.configHome) + u'/' + fileName;
    try {
        WriteDesktopEntry(shortcut, entry);
        Log(paths, QStringLiteral("desktop entry: written ") + shortcut);
    } catch (const Error& error) {
        Log(paths, QStringLiteral("desktop entry: not written, tried again next start: ") + error.message());
        return;
    }

    // the menu lists the game by the server's title
    entry.name = title;
    entry.categories = QStringLiteral("Game;");
    const QString menuEntry = dataHome + QStringLiteral("/applications/") + fileName;
    try {
        WriteDesktopEntry(menuEntry, entry);
        Log(paths, QStringLiteral("menu entry: written ") + menuEntry);
    } catch (const Error& error) {
        Log(paths, QStringLiteral("menu entry: not written: ") + error.message());
    }
    ForgetLinkName(settings, paths);
}

} // namespace

const char* const DefaultNewsUrl = ORVANE_DEFAULT_NEWS_URL;
const char* const DefaultUpdatesUrl = ORVANE_DEFAULT_UPDATES_URL;
const char* const ServerTitle = ORVANE_SERVER_TITLE;
const char* const BuildUpdateKeys = ORVANE_UPDATE_KEYS;
const char* const DefaultWindowTitle = "Orvane";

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

LauncherSettings LoadSettings(const QString& appDir) {
    const IniFile settings(SettingsPath(appDir));
    LauncherSettings loaded;
    loaded.newsUrl =
        settings.ReadString(kSection, QStringLiteral("NewsUrl"), QString::fromUtf8(DefaultNewsUrl));
    loaded.updatesUrl =
        settings.ReadString(kSection, QStringLiteral("UpdatesUrl"), QString::fromUtf8(DefaultUpdatesUrl));
    loaded.maxConnections =
        int(std::clamp<qint64>(settings.ReadInteger(kSection, QStringLiteral("MaxConnections"), 8), 1, 16));
    const qint64 speed = settings.ReadInteger(kSection, QStringLiteral("MaxSpeed"), 0);
    loaded.maxSpeedKiB = speed <= 0 ? 0 : std::clamp<qint64>(speed, 4, qint64(1) << 30);
    loaded.updateKeys = settings.ReadString(kSection, QStringLiteral("UpdateKeys"), QString())
                            .split(QRegularExpression(QStringLiteral("[,;\\s]+")), Qt::SkipEmptyParts);
    const QString branding = QStringLiteral("branding");
    loaded.windowTitle = DisplayName(settings.ReadString(branding, QStringLiteral("Title"), QString()));
    loaded.entryName = DisplayName(settings.ReadString(branding, QStringLiteral("EntryName"), QString()));
    const QString mirrors = settings.ReadString(kSection, QStringLiteral("Mirrors"), QString());
    for (QString url : mirrors.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
        if (!url.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive) &&
            !url.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive))
            continue;
        if (!url.endsWith(u'/'))
            url += u'/';
        if (!loaded.mirrors.contains(url))
            loaded.mirrors.append(url);
    }
    return loaded;
}

void SaveMaxSpeed(const QString& appDir, qint64 kib) {
    IniFile settings(SettingsPath(appDir));
    if (kib <= 0)
        settings.DeleteKey(kSection, QStringLiteral("MaxSpeed"));
    else
        settings.WriteInteger(kSection, QStringLiteral("MaxSpeed"), kib);
}

LauncherSetup SetUpLauncher(const LauncherPaths& paths, const QByteArray& brandedIcon) {
    LauncherSetup setup;
    // already without a trailing "/", but for the root itself
    setup.exeDir = QFileInfo(paths.exePath).absolutePath();
    // The archive reader is linked in: there is no library file to place beside the launcher.
    setup.appDir = setup.exeDir + u'/';
    setup.settings = LoadSettings(setup.appDir);
    Log(paths, QStringLiteral("settings: read %1%2: NewsUrl=%3, UpdatesUrl=%4, MaxConnections=%5, "
                              "Mirrors=%6, MaxSpeed=%7")
                   .arg(setup.appDir, kSettingsFile, setup.settings.newsUrl, setup.settings.updatesUrl)
                   .arg(setup.settings.maxConnections)
                   .arg(setup.settings.mirrors.join(u' '))
                   .arg(setup.settings.maxSpeedKiB));
    MakeDesktopEntries(setup.appDir, setup.settings, paths, brandedIcon);
    return setup;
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
