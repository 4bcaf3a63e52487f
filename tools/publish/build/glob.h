#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace orvane::publish {

// A pattern on paths relative to the game folder, "/" separators. "*", "?" and "[...]" stay within one
// folder name and do not match a leading dot; a "**" name matches any number of folders, none
// included; letter case is ignored, as on the players' file systems. A pattern that matches a folder
// takes everything in it ("logs" matches "logs/a/b.log"). A trailing "/" is ignored.
class PathGlob {
public:
    explicit PathGlob(const QString& pattern);

    const QString& pattern() const { return pattern_; }
    // Whether the path, or one of its leading folders, matches.
    bool matches(const QString& relativePath) const;

private:
    QString pattern_;
    QList<QByteArray> names_; // the pattern's folder names, UTF-8
};

// PathGlob(glob).matches(relativePath)
bool MatchesGlob(const QString& glob, const QString& relativePath);

} // namespace orvane::publish
