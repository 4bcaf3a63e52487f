#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <unistd.h>

namespace orvane {

// Owns a file descriptor and closes it on every path out.
class UniqueFd final {
public:
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Q_DISABLE_COPY(UniqueFd)
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other)
            reset(other.release());
        return *this;
    }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes the one held and takes `fd`.
    void reset(int fd = -1) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes now and reports the result, so a failed write-back is not lost.
    int close() {
        const int rc = ::close(fd_);
        fd_ = -1;
        return rc;
    }

private:
    int fd_;
};

// The read and write loops of the whole program: a signal that interrupts a call is retried here, and
// a failure raises IoError::fromErrno(what, errno), so `what` names the file for the message.

// Writes all `size` bytes, however many calls that takes.
void WriteAll(int fd, const void* data, std::size_t size, const QString& what);
// The same at `offset` in the file, leaving the file position alone (threads may write apart).
void WriteAllAt(int fd, const void* data, std::size_t size, qint64 offset, const QString& what);
inline void WriteAll(int fd, const QByteArray& data, const QString& what) {
    WriteAll(fd, data.constData(), std::size_t(data.size()), what);
}

// One read of at most `capacity` bytes; 0 at the end of the file.
std::size_t ReadSome(int fd, void* buffer, std::size_t capacity, const QString& what);

// One read of at most `capacity` bytes at `offset` (threads may read apart); 0 at the end of the file.
std::size_t ReadSomeAt(int fd, void* buffer, std::size_t capacity, qint64 offset, const QString& what);

// Everything from the current position to the end of the file.
QByteArray ReadAll(int fd, const QString& what);

} // namespace orvane
