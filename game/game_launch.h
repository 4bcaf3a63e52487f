#pragma once

#include <QSize>
#include <QString>

namespace orvane {

// The game folder's option file "system/Option.ini" under `appDir` (native, ending in "/"), found
// whatever the letter case of its names; created with the screen's size as the game's viewport only when
// it is missing. An existing file is not looked at. Without a "system" folder the INI layer's "Unable to
// write to <path>" is raised and nothing is created.
void EnsureGameOptions(const QString& appDir, const QSize& screenSize);

// Starts the game client "system/l2.exe" under `appDir` from its own folder, which becomes the current
// directory. A client that is missing, or a Windows client without wine to run it, raises Error saying
// so, and nothing is started; a missing folder raises IoError.
void StartGame(const QString& appDir);

} // namespace orvane
