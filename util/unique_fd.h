#pragma once

#include <QtGlobal>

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
    Q_DISABLE_COPY_MOVE(UniqueFd)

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

} // namespace orvane
