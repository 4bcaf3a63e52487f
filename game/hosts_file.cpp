#include "game/hosts_file.h"

#include "util/errors.h"
#include "util/paths.h"
#include "util/temp_file.h"
#include "util/unique_fd.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {

namespace {

IoError WriteError(const QString& path, int err) {
    return IoError::fromErrno(QStringLiteral("Cannot write the hosts file %1").arg(path), err);
}

} // namespace

QString SystemHostsPath() {
    return QStringLiteral("/etc/hosts");
}

QByteArray HostsLineEnd() {
    return "\n";
}

QByteArray ReadHostsFile(const QString& path) {
    const QString what = QStringLiteral("Cannot read the hosts file %1").arg(path);
    const UniqueFd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        throw IoError::fromErrno(what, errno);
    return ReadAll(fd.get(), what);
}

namespace {

void WriteAndSync(int fd, const QByteArray& content, const QString& path) {
    WriteAll(fd, content, QStringLiteral("Cannot write the hosts file %1").arg(path));
    if (::fsync(fd) != 0)
        throw WriteError(path, errno);
}

// Last resort where the file cannot be replaced by a rename: truncate and rewrite it.
void RewriteInPlace(const QString& path, const QByteArray& content) {
    const QByteArray native = QFile::encodeName(path);
    UniqueFd fd(::open(native.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (fd.get() < 0)
        throw WriteError(path, errno);
    WriteAndSync(fd.get(), content, path);
    if (fd.close() != 0)
        throw WriteError(path, errno);
}

} // namespace

void ReplaceHostsFile(const QString& path, const QByteArray& content) {
    const QByteArray native = QFile::encodeName(path);
    const auto fail = [&](int err) { return WriteError(path, err); };
    struct stat st {};
    if (::stat(native.constData(), &st) != 0)
        throw fail(errno);
    // read-only means read-only, also for root
    if ((st.st_mode & 0222) == 0 || ::access(native.constData(), W_OK) != 0)
        throw fail(EACCES);

    QByteArray temp =
        QFile::encodeName(DirectoryPart(path)) + "." + QFile::encodeName(FileNamePart(path)) + ".XXXXXX";
    UniqueFd fd(::mkstemp(temp.data()));
    if (fd.get() < 0) {
        // a folder we may not create files in, while the file itself is writable
        if (errno == EACCES || errno == EPERM)
            return RewriteInPlace(path, content);
        throw fail(errno);
    }
    TempFileGuard guard(temp);

    if (::fchmod(fd.get(), st.st_mode & 07777) != 0)
        throw fail(errno);
    // a file we may write but not give away keeps its owner only when rewritten where it is
    if (::fchown(fd.get(), st.st_uid, st.st_gid) != 0) {
        if (errno == EPERM)
            return RewriteInPlace(path, content);
        throw fail(errno);
    }
    WriteAndSync(fd.get(), content, path);
    if (fd.close() != 0)
        throw fail(errno);
    if (::rename(guard.path().constData(), native.constData()) != 0) {
        const int err = errno;
        // a bind-mounted file (containers) cannot be renamed over
        if (err == EBUSY || err == EXDEV)
            return RewriteInPlace(path, content);
        throw fail(err);
    }
    guard.keep();
    UniqueFd dir(
        ::open(QFile::encodeName(DirectoryPart(path)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        ::fsync(dir.get());
}

} // namespace orvane
