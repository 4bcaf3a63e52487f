#include "launcher/settings.h"

#include "launcher/shortcuts.h"
#include "util/errors.h"
#include "util/ini.h"
#include "util/paths.h"
#include "util/run_log.h"
#include "util/text.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace orvane {
namespace {

const QString kSettingsFile = QStringLiteral("updater.ini");
const QString kSection = QStringLiteral("main");

// LinkName is a one-time request: once met, or once it proves impossible, it goes. A settings file
// that cannot be written must not keep the launcher from starting; the entry is then made again.
void ForgetLinkName(IniFile& settings, const LauncherPaths& paths) {
    try {
        settings.DeleteKey(kSection, QStringLiteral("LinkName"));
    } catch (const Error& error) {
        LogLine(paths, QStringLiteral("settings: LinkName stays: ") + error.message());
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

void MakeShortcuts(const QString& appDir, const LauncherSettings& loaded, const LauncherPaths& paths,
                   const QByteArray& brandedIcon) {
    IniFile settings(SettingsPath(appDir));
    const QString linkName = settings.ReadString(kSection, QStringLiteral("LinkName"), QString());
    if (linkName.isEmpty())
        return;
    // A name with a folder in it would put the file somewhere else, now and on every later start.
    if (!IsShortcutName(linkName)) {
        LogLine(paths,
                QStringLiteral("desktop entry: LinkName \"%1\" is not a plain file name").arg(linkName));
        ForgetLinkName(settings, paths);
        return;
    }
    const QString title = loaded.entryName.isEmpty() ? QString::fromUtf8(ServerTitle) : loaded.entryName;
    if (WriteShortcuts({linkName, title, appDir, brandedIcon}, paths))
        ForgetLinkName(settings, paths);
}

} // namespace

const char* const DefaultNewsUrl = ORVANE_DEFAULT_NEWS_URL;
const char* const DefaultUpdatesUrl = ORVANE_DEFAULT_UPDATES_URL;
const char* const ServerTitle = ORVANE_SERVER_TITLE;
const char* const BuildUpdateKeys = ORVANE_UPDATE_KEYS;
const char* const DefaultWindowTitle = "Orvane";

void LogLine(const LauncherPaths& paths, const QString& line) {
    if (paths.log)
        paths.log->write(line);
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
    LogLine(paths, QStringLiteral("settings: read %1%2: NewsUrl=%3, UpdatesUrl=%4, MaxConnections=%5, "
                                  "Mirrors=%6, MaxSpeed=%7")
                       .arg(setup.appDir, kSettingsFile, setup.settings.newsUrl, setup.settings.updatesUrl)
                       .arg(setup.settings.maxConnections)
                       .arg(setup.settings.mirrors.join(u' '))
                       .arg(setup.settings.maxSpeedKiB));
    MakeShortcuts(setup.appDir, setup.settings, paths, brandedIcon);
    return setup;
}

} // namespace orvane
