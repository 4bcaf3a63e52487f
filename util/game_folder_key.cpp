#include "util/state_folder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace orvane {
namespace {

constexpr qsizetype kMaxNameLength = 32;
constexpr qsizetype kHashDigits = 12;

bool IsSafeNameCharacter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.' ||
           c == u'_' || c == u'-';
}

// the path's bytes as the system names it: the file system's encoding on POSIX, UTF-8 on Windows (whose
// ANSI code page would merge names it cannot spell)
QByteArray PathBytes(const QString& path) {
#ifdef Q_OS_WIN
    return path.toUtf8();
#else
    return QFile::encodeName(path);
#endif
}

} // namespace

QString GameFolderKey(const QString& gameDir) {
    QString path = QDir::cleanPath(QFileInfo(gameDir).absoluteFilePath());
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (!canonical.isEmpty())
        path = canonical;
    const QByteArray hash =
        QCryptographicHash::hash(PathBytes(path), QCryptographicHash::Sha256).toHex().left(kHashDigits);

    QString name = QFileInfo(path).fileName().left(kMaxNameLength);
    for (QChar& c : name) {
        if (!IsSafeNameCharacter(c))
            c = u'_';
    }
    // no hidden files, and the root folder has no name of its own
    if (name.startsWith(u'.'))
        name[0] = u'_';
    if (name.isEmpty())
        name = QStringLiteral("root");
    return name + u'-' + QString::fromLatin1(hash);
}

} // namespace orvane
