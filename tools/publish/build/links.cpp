/*
 * Decides whether a link in the game folder may be published by resolving it fully and testing its
 * target: it must exist, lie under the game folder and be a file. The first failed test sets the
 * problem text and ends the check. A target that passes all three still gets a problem unless
 * `follow` is set.
 */
#include "tools/publish/build/links.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace orvane::publish {

LinkJudgement JudgeLink(const QString& gameDir, const QString& path, bool follow) {
    const QFileInfo info(path);
    const QString written = QFile::symLinkTarget(path);
    LinkJudgement judgement;
    judgement.target = info.canonicalFilePath();
    // canonicalFilePath() is empty for a missing target, so this message shows the link's text as
    // written.
    if (judgement.target.isEmpty()) {
        judgement.problem =
            QCoreApplication::translate("Links", "a link to %1, which does not exist").arg(written);
        return judgement;
    }
    // gameDir must end in "/": with "/srv/game/", a target "/srv/game2/a" counts as outside.
    if (!judgement.target.startsWith(gameDir)) {
        judgement.problem = QCoreApplication::translate(
                                "Links", "a link to %1, outside GAME_DIR: its target is never published")
                                .arg(judgement.target);
        return judgement;
    }
    if (!QFileInfo(judgement.target).isFile()) {
        judgement.problem =
            QCoreApplication::translate("Links", "a link to %1, which is not a file").arg(judgement.target);
        return judgement;
    }
    if (!follow)
        judgement.problem = QCoreApplication::translate(
                                "Links", "a link to %1: publishing the file it names needs --follow-links")
                                .arg(judgement.target.mid(gameDir.size()));
    return judgement;
}

} // namespace orvane::publish
