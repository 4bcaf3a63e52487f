#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <optional>

namespace orvane {

// What the launcher shares between its window, its passes and the game integration. Set up once at the
// main window's first activation; the three lists live until the close sequence releases them.
struct SharedState {
    QString ExeDir; // folder of the running launcher, without a trailing "/" (the root keeps its own)
    QString AppDir; // ExeDir followed by one "/"; base of the settings, the manifest and the game's files
    std::optional<QStringList> SettingsList;  // 0 news address, 1 updates base address, 2 the self entry
    std::optional<QStringList> StartupList;   // entries checked on every start
    std::optional<QStringList> FullCheckList; // entries checked by a full check
    bool FirstPass = false;                   // window's thread only
    int SelfUpdateState = 0;                  // 1 check pending, 2 script written, 0 script started
    std::atomic<bool> StopRequest{false};     // raised only by the close sequence

    bool isSetUp() const { return SettingsList && StartupList && FullCheckList; }
    QString manifestPath() const { return AppDir + QStringLiteral("updates.lst"); }
};

} // namespace orvane
