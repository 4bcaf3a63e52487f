#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace orvane {

class RunLog;

// Where the launcher runs and whose desktop it may write to. The program takes these from its own
// executable and the environment; tests hand in temporary folders.
struct LauncherPaths {
    QString exePath;    // full path of the running launcher
    QString home;       // the user's home folder
    QString configHome; // the user's configuration folder (XDG), holds user-dirs.dirs; unused on Windows
    QString dataHome;   // the user's data folder (XDG): menu entries and icons go below it; unused on Windows
    // the launcher's own state folder: logs, locks (XDG state home + "/orvane"; on Windows the local
    // application data folder + "/Orvane")
    QString stateDir;
    QString runtimeDir;     // the user's runtime folder (XDG), else <temporary folder>/orvane-<uid>: local
                            // sockets (on Windows the state folder: its requests go over a named pipe)
    QString hostsFile;      // the system's hosts file that a full check may redirect
    QString scriptRunner;   // the restart-script runner beside the launcher (cmd.exe on Windows)
    RunLog* log = nullptr;  // this run's log, owned by the program's main; null: nothing is logged
    QStringList updateKeys; // base64 Ed25519 keys the update list must be signed by; none: unsigned

    static LauncherPaths FromEnvironment();
};

// Writes `line` to the run's log, when the paths name one.
void LogLine(const LauncherPaths& paths, const QString& line);

// The operator's news page and update folder, used when updater.ini names none.
extern const char* const DefaultNewsUrl;
extern const char* const DefaultUpdatesUrl;
// The update list's signing keys the build was branded with (base64, separated by ","); empty for none.
extern const char* const BuildUpdateKeys;
// The server's title, the build's branding: names the menu entry and describes both entries.
extern const char* const ServerTitle;

// The operator's addresses: the news page and the update folder (ending in "/"), and how the game's
// files are fetched.
struct LauncherSettings {
    QString newsUrl;
    QString updatesUrl;
    int maxConnections = 8; // transfers at once at most, 1 to 16
    QStringList mirrors;    // more update folders (http or https), each ending in "/"
    qint64 maxSpeedKiB = 0; // KiB/s for all transfers together; 0 for no limit
    // UpdateKeys: base64 Ed25519 keys the update list must be signed by, beside the build's own; an
    // operator who hands players the packaged launcher signs without a compiler
    QStringList updateKeys;
    // Section branding: the window's title (Title, "Orvane" when empty) and the name the menu entry and
    // the icon take (EntryName, the build's ServerTitle when empty).
    QString windowTitle;
    QString entryName;
};

// The window's title when updater.ini names none.
extern const char* const DefaultWindowTitle;

// NewsUrl, UpdatesUrl, MaxConnections, Mirrors, MaxSpeed and UpdateKeys from section main of `appDir` +
// "updater.ini", each with its default, and Title and EntryName from section branding (control
// characters dropped, at most 100 characters each). MaxConnections out of 1..16 is brought to the nearest
// end; Mirrors lists base addresses separated by blanks, and any that is not http or https is left out; a
// MaxSpeed under 4 counts as 4 (each transfer must stay above the 1 KiB/s floor); UpdateKeys are separated by
// ",", ";" or blanks, as keygen prints them and the build option takes them.
LauncherSettings LoadSettings(const QString& appDir);

// The download limit the player chose in the window, into `appDir`'s updater.ini: MaxSpeed in KiB/s, or
// the key removed for none (0). One key per write; raises Error "Unable to write to <path>" when the file
// cannot be written.
void SaveMaxSpeed(const QString& appDir, qint64 kib);

// What the first activation sets up and the rest of the run uses.
struct LauncherSetup {
    QString exeDir; // folder of the running launcher, without a trailing "/" (the root keeps its own)
    QString appDir; // exeDir followed by one "/": base of the settings, the manifest and the game's files
    LauncherSettings settings;
};

// The launcher's own steps of the first activation, in order: its folders, the settings, and the
// one-time desktop entries asked for by LinkName: `<desktop>/<LinkName>.desktop` (the desktop folder
// made when missing) and `<dataHome>/applications/<LinkName>.desktop`, with the icon installed as
// `<dataHome>/icons/hicolor/256x256/apps/<IconNameFor(name)>.png`, where the name is the branding's
// EntryName, else ServerTitle; the icon is `brandedIcon` (a checked icon.png of the branding folder) or
// the built-in one when that is empty. LinkName is removed from
// updater.ini once the desktop entry was written; when it could not be, the next start tries again. Each step
// is logged.
LauncherSetup SetUpLauncher(const LauncherPaths& paths, const QByteArray& brandedIcon = {});

// Why the launcher cannot run from `exeDir`, or an empty text when it can: it keeps the folder it runs
// from up to date and writes beside itself, so an installed copy (below /usr) or a folder the user
// cannot write to is no game folder. The text names the folder it needs.
QString GameFolderProblem(const QString& exeDir);

// The user's desktop folder: XDG_DESKTOP_DIR from user-dirs.dirs, else <home>/Desktop. Not created.
QString DesktopDirectory(const QString& home, const QString& configHome);

} // namespace orvane
