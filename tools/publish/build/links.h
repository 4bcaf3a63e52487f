#pragma once

#include <QString>

namespace orvane::publish {

// What a file link found in the game folder would publish.
struct LinkJudgement {
    QString target;  // the file it names, with every link resolved; empty when it names nothing
    QString problem; // why it cannot be published, empty when it can
};

// A link at `path` inside `gameDir` (canonical, ending in "/"): a link that leads outside the game
// folder or to nothing is refused, since its target would become a public archive; one to a file inside
// is published as that file only with `follow`.
LinkJudgement JudgeLink(const QString& gameDir, const QString& path, bool follow);

} // namespace orvane::publish
