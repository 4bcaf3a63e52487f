#include "util/file_mapping.h"

#include "util/errors.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

namespace orvane {

FileMapping::FileMapping(int fd, qint64 size, Access access, const QString& name) : size_(std::size_t(size)) {
    if (size_ == 0)
        return;
    const bool writable = access == Access::Write;
    void* at = ::mmap(nullptr, size_, writable ? PROT_READ | PROT_WRITE : PROT_READ,
                      writable ? MAP_SHARED : MAP_PRIVATE, fd, 0);
    if (at == MAP_FAILED)
        throw IoError::fromErrno(name, errno);
    data_ = static_cast<char*>(at);
}

FileMapping::~FileMapping() {
    if (data_)
        ::munmap(data_, size_);
}

void FileMapping::sync(const QString& name) const {
    if (data_ && ::msync(data_, size_, MS_SYNC) != 0)
        throw IoError::fromErrno(name, errno);
}

UniqueFd OpenRegularFile(const QString& path, qint64& size) {
    UniqueFd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd.valid())
        throw IoError::fromErrno(path, errno);
    struct stat info = {};
    if (::fstat(fd.get(), &info) != 0)
        throw IoError::fromErrno(path, errno);
    if (!S_ISREG(info.st_mode))
        throw Error(QStringLiteral("%1 is not a regular file").arg(path));
    size = info.st_size;
    return fd;
}

} // namespace orvane
