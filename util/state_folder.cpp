#include "util/state_folder.h"

#include "util/errors.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QCoreApplication>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {
namespace {

constexpr qsizetype kMaxNameLength = 32;
constexpr qsizetype kHashDigits = 12;

bool IsSafeNameCharacter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.' ||
           c == u'_' || c == u'-';
}

} // namespace

QString GameFolderKey(const QString& gameDir) {
    QString path = QDir::cleanPath(QFileInfo(gameDir).absoluteFilePath());
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (!canonical.isEmpty())
        path = canonical;
    const QByteArray hash = QCryptographicHash::hash(QFile::encodeName(path), QCryptographicHash::Sha256)
                                .toHex()
                                .left(kHashDigits);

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

void MakeStateFolder(const QString& dir) {
    const QString path = QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
    qsizetype next = 1;
    while (next <= path.size()) {
        qsizetype end = path.indexOf(u'/', next);
        if (end < 0)
            end = path.size();
        const QByteArray part = QFile::encodeName(path.left(end));
        if (::mkdir(part.constData(), 0700) != 0 && errno != EEXIST)
            throw IoError::fromErrno(QFile::decodeName(part), errno);
        next = end + 1;
    }
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        throw IoError::fromErrno(path, errno);
    if (!S_ISDIR(st.st_mode))
        throw IoError::fromErrno(path, ENOTDIR);
}

void RequirePrivateFolder(const QString& dir) {
    const QByteArray path = QFile::encodeName(dir);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        throw IoError::fromErrno(dir, errno);
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        throw IoError::fromErrno(dir, errno);
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0)
        throw IoError(
            QCoreApplication::translate("StateFolder", "%1 is not a folder that only you can open").arg(dir));
}

} // namespace orvane
