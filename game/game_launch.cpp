#include "game/game_launch.h"

#include "util/errors.h"
#include "util/game_files.h"
#include "util/ini.h"
#include "util/paths.h"
#include "util/runfile.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace orvane {

void EnsureGameOptions(const QString& appDir, const QSize& screenSize) {
    const QString path = FindCaseInsensitive(JoinPath(appDir, GameOptionFile()));
    if (QFileInfo::exists(path))
        return;
    IniFile ini(path);
    ini.WriteInteger(QStringLiteral("Video"), QStringLiteral("GamePlayViewportX"), screenSize.width());
    ini.WriteInteger(QStringLiteral("Video"), QStringLiteral("GamePlayViewportY"), screenSize.height());
}

void StartGame(const QString& appDir) {
    const QString client = FindCaseInsensitive(JoinPath(appDir, QStringLiteral("system\\l2.exe")));
    // the player is told why instead of seeing the launcher vanish with no game
    if (!QFileInfo(client).isFile())
        throw Error(
            QCoreApplication::translate(
                "GameLaunch", "The game cannot be started: %1 is missing. A full check brings it back.")
                .arg(client));
    if (!StartCommandFor(client))
        throw Error(QCoreApplication::translate("GameLaunch",
                                                "The game cannot be started: it is a Windows program, and "
                                                "wine, which runs it here, is not installed."));
    RunFile(client);
}

} // namespace orvane
