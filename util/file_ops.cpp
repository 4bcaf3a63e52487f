#include "util/file_ops.h"

#include "util/errors.h"
#include "util/paths.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace orvane {

UniqueFd OpenNoFollow(const QString& path, OpenFor how, int mode) {
    int flags = O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    switch (how) {
    case OpenFor::Read:
        flags |= O_RDONLY;
        break;
    case OpenFor::Write:
        flags |= O_WRONLY;
        break;
    case OpenFor::CreateNew:
        flags |= O_RDWR | O_CREAT | O_EXCL;
        break;
    }
    UniqueFd fd(::open(QFile::encodeName(path).constData(), flags, mode_t(mode)));
    if (!fd.valid())
        throw IoError::fromErrno(path, errno);
    // a device or a pipe opened without blocking is still refused: only files are read and written
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        throw IoError::fromErrno(path, errno);
    if (!S_ISREG(info.st_mode))
        throw IoError::fromErrno(path, S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    // back to blocking reads and writes, as on a file they always are
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    return fd;
}

NameKind KindAt(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return NameKind::Missing;
        throw IoError::fromErrno(path, errno);
    }
    if (S_ISLNK(info.st_mode))
        return NameKind::Link;
    if (S_ISREG(info.st_mode))
        return NameKind::File;
    return S_ISDIR(info.st_mode) ? NameKind::Folder : NameKind::Other;
}

qint64 FreeBytes(const QString& folder) {
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(folder).constData(), &info) != 0)
        throw IoError::fromErrno(folder, errno);
    return qint64(info.f_bavail) * qint64(info.f_frsize);
}

QString VolumeRootOf(const QString& path) {
    // the last parent on the same device
    QString current = QFileInfo(path).absoluteFilePath();
    struct stat here {};
    if (::stat(QFile::encodeName(current).constData(), &here) != 0)
        return current;
    for (;;) {
        const QString parent = QFileInfo(current).absolutePath();
        struct stat above {};
        if (parent == current || ::stat(QFile::encodeName(parent).constData(), &above) != 0 ||
            above.st_dev != here.st_dev)
            return current;
        current = parent;
    }
}

UniqueFd CreateNewFile(const QString& path) {
    UniqueFd fd(::open(QFile::encodeName(path).constData(),
                       O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid())
        throw IoError::fromErrno(path, errno);
    return fd;
}

UniqueFd CreateFileBeside(const QString& path, int mode, QString& tempPath) {
    QByteArray temp =
        QFile::encodeName(DirectoryPart(path)) + "." + QFile::encodeName(FileNamePart(path)) + ".XXXXXX";
    UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (!fd.valid())
        throw IoError::fromErrno(path, errno);
    tempPath = QFile::decodeName(temp);
    // fchmod, unlike the mode given to open, is not narrowed by the umask
    if (::fchmod(fd.get(), mode_t(mode)) != 0) {
        const int err = errno;
        ::unlink(temp.constData());
        throw IoError::fromErrno(path, err);
    }
    return fd;
}

void RenameReplacing(const QString& from, const QString& to) {
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw IoError::fromErrno(to, errno);
}

bool RemoveFile(const QString& path) {
    if (::unlink(QFile::encodeName(path).constData()) == 0)
        return true;
    if (errno == ENOENT)
        return false;
    throw IoError::fromErrno(path, errno);
}

void SyncFile(int fd, const QString& what) {
    if (::fsync(fd) != 0)
        throw IoError::fromErrno(what, errno);
}

bool MayReplace(const QString& path) {
    // A file without any write permission is read-only, also for a user whom the system would let through.
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    // a link at the name, even one to nowhere, would have the file written wherever it points
    if (::lstat(native.constData(), &st) == 0 && S_ISLNK(st.st_mode))
        return false;
    return ::stat(native.constData(), &st) != 0 ||
           (S_ISREG(st.st_mode) && (st.st_mode & 0222) != 0 && ::access(native.constData(), W_OK) == 0);
}

namespace {

struct CloseDir {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

} // namespace

bool ListFolder(const QString& folder,
                const std::function<void(const QString& name, bool linkOrUnknown)>& each) {
    const std::unique_ptr<DIR, CloseDir> dir(::opendir(QFile::encodeName(folder).constData()));
    if (!dir)
        return false;
    while (const dirent* item = ::readdir(dir.get())) {
        const QString name = QFile::decodeName(item->d_name);
        if (name == u"." || name == u"..")
            continue;
        each(name, item->d_type == DT_LNK || item->d_type == DT_UNKNOWN);
    }
    return true;
}

UniqueFd OpenRaw(const QString& path, unsigned bits, int mode) {
    int flags = O_CLOEXEC;
    if (bits & kOpenWrite)
        flags |= O_WRONLY;
    else if (bits & kOpenReadWrite)
        flags |= O_RDWR;
    else
        flags |= O_RDONLY;
    if (bits & kOpenCreateNew)
        flags |= O_CREAT | O_EXCL;
    if (bits & kOpenNoFollow)
        flags |= O_NOFOLLOW;
    if (bits & kOpenNoBlock)
        flags |= O_NONBLOCK;
    return UniqueFd(::open(QFile::encodeName(path).constData(), flags, mode_t(mode)));
}

namespace {

FileStatus StatusFrom(const struct stat& info) {
    FileStatus status;
    status.size = qint64(info.st_size);
    if (S_ISLNK(info.st_mode))
        status.kind = NameKind::Link;
    else if (S_ISREG(info.st_mode))
        status.kind = NameKind::File;
    else
        status.kind = S_ISDIR(info.st_mode) ? NameKind::Folder : NameKind::Other;
    return status;
}

} // namespace

bool StatusOf(int fd, FileStatus& status) {
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return false;
    status = StatusFrom(info);
    return true;
}

bool StatusAt(const QString& path, FileStatus& status) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    status = StatusFrom(info);
    return true;
}

bool RemoveRaw(const QString& path) {
    return ::unlink(QFile::encodeName(path).constData()) == 0;
}

bool MakeFolderRaw(const QString& path) {
    return ::mkdir(QFile::encodeName(path).constData(), 0755) == 0;
}

qint64 SeekToEnd(int fd) {
    return qint64(::lseek(fd, 0, SEEK_END));
}

void AdviseSequential(int fd) {
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

int ReserveBytes(int fd, qint64 size) {
    return ::posix_fallocate(fd, 0, off_t(size));
}

} // namespace orvane
