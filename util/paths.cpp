#include "util/paths.h"

#include <QDir>
#include <QFileInfo>

namespace orvane {

QString JoinPath(const QString& dir, const QString& relative) {
    QString native = relative;
    native.replace(u'\\', u'/');
    return dir + native;
}

QString DirectoryPart(const QString& path) {
    const qsizetype at = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.left(at + 1);
}

QString FileNamePart(const QString& path) {
    const qsizetype at = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(at + 1);
}

QString FindCaseInsensitive(const QString& path) {
    if (path.isEmpty() || QFileInfo::exists(path))
        return path;
    const bool absolute = path.startsWith(u'/');
    const QStringList parts = path.split(u'/', Qt::KeepEmptyParts);
    QString resolved = absolute ? QStringLiteral("/") : QString();
    bool searching = true;
    for (qsizetype i = absolute ? 1 : 0; i < parts.size(); ++i) {
        QString part = parts[i];
        const QString base = resolved.isEmpty() ? QStringLiteral(".") : resolved;
        if (searching && !part.isEmpty() && part != u"." && part != u".." &&
            !QFileInfo::exists(base + u'/' + part)) {
            // code-point order, not the locale's: the choice among spellings must not depend on it
            const QStringList names = QDir(base).entryList(
                QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
            searching = false;
            for (const QString& name : names) {
                if (name.compare(part, Qt::CaseInsensitive) == 0) {
                    part = name;
                    searching = true;
                    break;
                }
            }
        }
        resolved += part;
        if (i + 1 < parts.size())
            resolved += u'/';
    }
    return resolved;
}

bool IsUsableManifestPath(const QString& path) {
    if (path.startsWith(u'\\') || path.startsWith(u'/'))
        return false;
    if (path.size() >= 2 && path[1] == u':' && path[0].isLetter())
        return false;
    const QStringList parts = QString(path).replace(u'/', u'\\').split(u'\\');
    for (const QString& part : parts) {
        if (part == u"..")
            return false;
    }
    return true;
}

} // namespace orvane
