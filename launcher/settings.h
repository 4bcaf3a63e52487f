#pragma once

#include "update/state.h"

#include <QString>

namespace orvane {

// Where the launcher runs and whose desktop it may write to. The program takes these from its own
// executable and the environment; tests hand in temporary folders.
struct LauncherPaths {
    QString exePath;    // full path of the running launcher
    QString home;       // the user's home folder
    QString configHome; // the user's configuration folder (XDG), holds user-dirs.dirs
    QString hostsFile;  // the system's hosts file that a full check may redirect

    static LauncherPaths FromEnvironment();
};

// The operator's news page and update folder, used when updater.ini names none.
extern const char* const DefaultNewsUrl;
extern const char* const DefaultUpdatesUrl;

// Reads NewsUrl and UpdatesUrl from section main of AppDir + "updater.ini" into a new SettingsList,
// each with its built-in default.
void LoadSettings(SharedState& state);

// The launcher's own steps of the first activation, in order: ExeDir, the two entry lists, AppDir, the
// flags, the settings, and the one-time desktop entry asked for by LinkName.
void SetUpLauncherState(SharedState& state, const LauncherPaths& paths);

// The user's desktop folder: XDG_DESKTOP_DIR from user-dirs.dirs, else <home>/Desktop. Not created.
QString DesktopDirectory(const QString& home, const QString& configHome);

} // namespace orvane
