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

// ReadFile and WriteFile at an explicit offset move a synchronous handle's position past the bytes; this
// puts it back, so that a positional call leaves it alone as pread and pwrite do. Threads that read or
// write apart may share a descriptor; one that also reads or writes at the position needs it to itself.
class KeepPosition final {
public:
    explicit KeepPosition(HANDLE file) : file_(file) {
        kept_ = ::SetFilePointerEx(file_, LARGE_INTEGER{}, &position_, FILE_CURRENT) != 0;
    }
    ~KeepPosition() {
        if (kept_)
            ::SetFilePointerEx(file_, position_, nullptr, FILE_BEGIN);
    }
    Q_DISABLE_COPY_MOVE(KeepPosition)

private:
    HANDLE file_;
    LARGE_INTEGER position_ = {};
    bool kept_ = false;
};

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
    const HANDLE file = HandleOf(fd);
    const KeepPosition keep(file);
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

std::size_t ReadSomeAt(int fd, void* buffer, std::size_t capacity, qint64 offset, const QString& what) {
    OVERLAPPED at = {};
    at.Offset = DWORD(quint64(offset) & 0xffffffffu);
    at.OffsetHigh = DWORD(quint64(offset) >> 32);
    const KeepPosition keep(HandleOf(fd));
    DWORD got = 0;
    if (::ReadFile(HandleOf(fd), buffer, DWORD(std::min(capacity, kMostPerCall)), &got, &at))
        return got;
    if (::GetLastError() == ERROR_HANDLE_EOF)
        return 0;
    throw LastIoError(what);
}

} // namespace orvane
