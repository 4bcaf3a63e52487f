#include "util/unique_fd.h"

#include "util/errors.h"
#include "util/win_file.h"

#include <algorithm>
#include <cerrno>
#include <io.h>

namespace orvane {
namespace {

// ReadFile and WriteFile take a DWORD count
constexpr std::size_t kMostPerCall = 1u << 30;

HANDLE HandleOf(int fd) {
    return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

} // namespace

void WriteAll(int fd, const void* data, std::size_t size, const QString& what) {
    const char* next = static_cast<const char*>(data);
    while (size > 0) {
        const int written = ::_write(fd, next, unsigned(std::min(size, kMostPerCall)));
        if (written < 0)
            throw IoError::fromErrno(what, errno);
        next += written;
        size -= std::size_t(written);
    }
}

void WriteAllAt(int fd, const void* data, std::size_t size, qint64 offset, const QString& what) {
    // WriteFile at an explicit offset: threads writing apart never share a file position. (On a handle
    // opened without FILE_FLAG_OVERLAPPED the position moves past the bytes written; the code shared with
    // POSIX never mixes positional and sequential writes on one descriptor.)
    const HANDLE file = HandleOf(fd);
    const char* next = static_cast<const char*>(data);
    while (size > 0) {
        OVERLAPPED at = {};
        at.Offset = DWORD(quint64(offset) & 0xffffffffu);
        at.OffsetHigh = DWORD(quint64(offset) >> 32);
        DWORD written = 0;
        if (!::WriteFile(file, next, DWORD(std::min(size, kMostPerCall)), &written, &at))
            throw LastIoError(what);
        next += written;
        offset += written;
        size -= written;
    }
}

std::size_t ReadSome(int fd, void* buffer, std::size_t capacity, const QString& what) {
    const int got = ::_read(fd, buffer, unsigned(std::min(capacity, kMostPerCall)));
    if (got < 0)
        throw IoError::fromErrno(what, errno);
    return std::size_t(got);
}

QByteArray ReadAll(int fd, const QString& what) {
    QByteArray content;
    char buffer[64 * 1024];
    while (const std::size_t got = ReadSome(fd, buffer, sizeof buffer, what))
        content.append(buffer, qsizetype(got));
    return content;
}

} // namespace orvane
