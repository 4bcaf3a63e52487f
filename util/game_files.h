#pragma once

#include <QString>

namespace orvane {

// The game's option file, relative to the game folder ("\" separators), found whatever the letter case
// of its names: the launcher creates it at the first start and its options dialog writes it, so its
// content is the player's.
inline QString GameOptionFile() {
    return QStringLiteral("system\\Option.ini");
}

// Whether a path relative to the game folder ("\" or "/" separators) names the game's option file.
inline bool IsGameOptionFile(const QString& path) {
    return QString(path).replace(u'/', u'\\').compare(GameOptionFile(), Qt::CaseInsensitive) == 0;
}

} // namespace orvane
