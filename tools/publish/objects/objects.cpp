#include "tools/publish/objects/objects.h"

#include "util/errors.h"
#include "util/temp_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::publish {

const QString ObjectsFolder = QStringLiteral("objects/");

namespace {

// True when a regular file of `size` bytes is at `path` already (a link is never taken for one).
bool AlreadyThere(const QString& path, qint64 size) {
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode) &&
           qint64(status.st_size) == size;
}

QString PrepareFolder(const QString& target) {
    const QString folder = QFileInfo(target).path();
    if (!QDir().mkpath(folder))
        throw IoError(QCoreApplication::translate("Objects", "Cannot create the folder %1").arg(folder));
    return folder;
}

// A name beside the object that no other writer uses.
QString TemporaryName(const QString& target) {
    return target + QStringLiteral(".tmp-") + QString::number(::getpid());
}

// Writes `target` through `write(temporary)`, renamed in once complete.
template <typename Write> void WriteThroughTemporary(const QString& target, Write write) {
    const QString temporary = TemporaryName(target);
    QFile::remove(temporary);
    TempFileGuard guard(temporary);
    write(temporary);
    guard.renameTo(target);
}

} // namespace

void PutObject(const QString& outDir, const QString& objectPath, const QString& source, qint64 size) {
    const QString target = outDir + objectPath;
    if (AlreadyThere(target, size))
        return;
    PrepareFolder(target);
    // the legacy archive is replaced by a rename, never rewritten, so a shared inode keeps these bytes
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(target);
    if (::link(from.constData(), to.constData()) == 0)
        return;
    WriteThroughTemporary(target, [&](const QString& temporary) {
        if (::link(from.constData(), QFile::encodeName(temporary).constData()) != 0 &&
            !QFile::copy(source, temporary))
            throw IoError(
                QCoreApplication::translate("Objects", "Cannot write the object %1").arg(objectPath));
    });
}

void PutObjectBytes(const QString& outDir, const QString& objectPath, const QByteArray& bytes) {
    const QString target = outDir + objectPath;
    if (AlreadyThere(target, bytes.size()))
        return;
    PrepareFolder(target);
    WriteThroughTemporary(target, [&](const QString& temporary) {
        QFile file(temporary);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(bytes) != bytes.size() ||
            !file.flush())
            throw IoError(QCoreApplication::translate("Objects", "Cannot write %1: %2")
                              .arg(temporary, file.errorString()));
    });
}

} // namespace orvane::publish
