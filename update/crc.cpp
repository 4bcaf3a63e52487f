#include "crc.h"

#include "errors.h"
#include "unique_fd.h"

#include <QFile>

#include <isa-l/crc.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {

namespace {
// Large reads cost fewer system calls than 64 KiB ones; memory stays fixed whatever the file's size.
constexpr std::size_t ReadBufferSize = 1 << 20;

constexpr off_t MapWindowSize = 16 << 20;

struct MapCloser {
    void* view;
    std::size_t length;
    ~MapCloser() { ::munmap(view, length); }
};

// A mapped file that another program shortens under us raises SIGBUS on the pages that vanished. The
// handler turns that into a jump back to the hashing loop of the same thread, which then reports an
// input/output error; a SIGBUS anywhere else keeps its default effect.
thread_local sigjmp_buf* mappedReadGuard = nullptr;

void OnBusError(int signal) {
    if (mappedReadGuard != nullptr)
        siglongjmp(*mappedReadGuard, 1);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

void InstallBusErrorHandler() {
    static const bool installed = [] {
        struct sigaction action {};
        action.sa_handler = OnBusError;
        sigemptyset(&action.sa_mask);
        return ::sigaction(SIGBUS, &action, nullptr) == 0;
    }();
    (void)installed;
}

// Hashes `length` mapped bytes; false when the file shrank underneath.
bool HashMapped(const void* view, std::size_t length, std::uint32_t& crc) {
    sigjmp_buf guard;
    if (sigsetjmp(guard, 1) != 0) {
        mappedReadGuard = nullptr;
        return false;
    }
    mappedReadGuard = &guard;
    crc = UpdateCRC32(crc, view, length);
    mappedReadGuard = nullptr;
    return true;
}

// Reads from `offset` to the end through a fixed buffer (pipes, or files that cannot be mapped).
std::uint32_t ReadCrc(int fd, const QString& fileName, std::uint32_t crc, off_t offset) {
    if (offset != 0 && ::lseek(fd, offset, SEEK_SET) < 0)
        throw IoError::fromErrno(fileName, errno);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    const auto buffer = std::make_unique_for_overwrite<unsigned char[]>(ReadBufferSize);
    for (;;) {
        const ssize_t got = ::read(fd, buffer.get(), ReadBufferSize);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw IoError::fromErrno(fileName, errno);
        }
        if (got == 0)
            break;
        crc = UpdateCRC32(crc, buffer.get(), static_cast<std::size_t>(got));
    }
    return ~crc;
}
} // namespace

std::uint32_t UpdateCRC32(std::uint32_t crc, const void* buffer, std::size_t length) {
    if (buffer == nullptr || length == 0)
        return crc;
    // the library inverts on entry and exit; undo both to carry the bare register
    return ~crc32_gzip_refl(~crc, static_cast<const unsigned char*>(buffer), length);
}

std::uint32_t FileCRC32(const QString& fileName) {
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw IoError::fromErrno(fileName, errno);
    const UniqueFd closer(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        throw IoError::fromErrno(fileName, errno);
    std::uint32_t crc = 0xFFFFFFFFu;
    if (S_ISREG(st.st_mode)) {
        InstallBusErrorHandler();
        // Hash the page cache in place through a sliding window: no copy into a buffer, and memory
        // stays bounded by the window whatever the file's size.
        for (off_t offset = 0; offset < st.st_size;) {
            const auto length = static_cast<std::size_t>(std::min<off_t>(MapWindowSize, st.st_size - offset));
            void* view = ::mmap(nullptr, length, PROT_READ, MAP_SHARED | MAP_POPULATE, fd, offset);
            if (view == MAP_FAILED)
                return ReadCrc(fd, fileName, crc, offset);
            ::madvise(view, length, MADV_SEQUENTIAL);
            const MapCloser unmap{view, length};
            if (!HashMapped(view, length, crc))
                throw IoError::fromErrno(fileName, EIO);
            offset += static_cast<off_t>(length);
        }
        return ~crc;
    }
    return ReadCrc(fd, fileName, crc, 0);
}

} // namespace orvane
