#include "tools/publish/build/glob.h"

#include <QStringList>

#include <fnmatch.h>

#include <vector>

namespace orvane::publish {

namespace {
const QByteArray AnyFolders = QByteArrayLiteral("**");
}

PathGlob::PathGlob(const QString& pattern) : pattern_(pattern) {
    QString trimmed = pattern;
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    for (const QString& name : trimmed.split(u'/'))
        names_.append(name.toUtf8());
}

bool PathGlob::matches(const QString& relativePath) const {
    QList<QByteArray> parts;
    for (const QString& part : relativePath.split(u'/'))
        parts.append(part.toUtf8());
    const qsizetype patternCount = names_.size(), partCount = parts.size();
    // matched[i * (partCount + 1) + j]: pattern names from i on match path names from j on, or a
    // leading part of them; filled from the end, so "**" costs no backtracking
    std::vector<char> matched(std::size_t((patternCount + 1) * (partCount + 1)), 0);
    const auto at = [&](qsizetype i, qsizetype j) -> char& {
        return matched[std::size_t(i * (partCount + 1) + j)];
    };
    // the whole pattern used up: what is left of the path lies inside the folder it matched, but at
    // least one name must have been matched
    for (qsizetype j = 1; j <= partCount; ++j)
        at(patternCount, j) = 1;
    for (qsizetype i = patternCount - 1; i >= 0; --i) {
        for (qsizetype j = partCount; j >= 0; --j) {
            if (names_[i] == AnyFolders) {
                at(i, j) = char(at(i + 1, j) || (j < partCount && at(i, j + 1)));
            } else {
                at(i, j) = char(
                    j < partCount && at(i + 1, j + 1) &&
                    ::fnmatch(names_[i].constData(), parts[j].constData(), FNM_PERIOD | FNM_CASEFOLD) == 0);
            }
        }
    }
    return at(0, 0) != 0;
}

bool MatchesGlob(const QString& glob, const QString& relativePath) {
    return PathGlob(glob).matches(relativePath);
}

} // namespace orvane::publish
