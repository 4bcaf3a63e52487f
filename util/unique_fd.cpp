#include "util/unique_fd.h"

#include "util/errors.h"

#include <cerrno>

namespace orvane {

void WriteAll(int fd, const void* data, std::size_t size, const QString& what) {
    const char* next = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, next, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throw IoError::fromErrno(what, errno);
        }
        next += written;
        size -= std::size_t(written);
    }
}

void WriteAllAt(int fd, const void* data, std::size_t size, qint64 offset, const QString& what) {
    const char* next = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::pwrite(fd, next, size, off_t(offset));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throw IoError::fromErrno(what, errno);
        }
        next += written;
        offset += written;
        size -= std::size_t(written);
    }
}

std::size_t ReadSome(int fd, void* buffer, std::size_t capacity, const QString& what) {
    for (;;) {
        const ssize_t got = ::read(fd, buffer, capacity);
        if (got >= 0)
            return std::size_t(got);
        if (errno != EINTR)
            throw IoError::fromErrno(what, errno);
    }
}

std::size_t ReadSomeAt(int fd, void* buffer, std::size_t capacity, qint64 offset, const QString& what) {
    for (;;) {
        const ssize_t got = ::pread(fd, buffer, capacity, off_t(offset));
        if (got >= 0)
            return std::size_t(got);
        if (errno != EINTR)
            throw IoError::fromErrno(what, errno);
    }
}

} // namespace orvane
