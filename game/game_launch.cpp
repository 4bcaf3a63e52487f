#include "game/game_launch.h"

#include "util/ini.h"
#include "util/paths.h"
#include "util/runfile.h"

#include <QFileInfo>

namespace orvane {

void EnsureGameOptions(const QString& appDir, const QSize& screenSize) {
    const QString path = FindCaseInsensitive(JoinPath(appDir, QStringLiteral("system\\Option.ini")));
    if (QFileInfo::exists(path))
        return;
    IniFile ini(path);
    ini.WriteInteger(QStringLiteral("Video"), QStringLiteral("GamePlayViewportX"), screenSize.width());
    ini.WriteInteger(QStringLiteral("Video"), QStringLiteral("GamePlayViewportY"), screenSize.height());
}

void StartGame(const QString& appDir) {
    RunFile(FindCaseInsensitive(JoinPath(appDir, QStringLiteral("system\\l2.exe"))));
}

} // namespace orvane
