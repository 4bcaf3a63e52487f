#include "util/state_folder.h"

#include "util/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QCoreApplication>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {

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
