#include "update/net/partial_file.h"

#include "util/errors.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {

namespace {
constexpr std::size_t BufferSize = 256 * 1024;
} // namespace

void PartialFile::create(const QString& path) {
    fd_.reset();
    path_ = path;
    const QByteArray native = QFile::encodeName(path);
    if (::unlink(native.constData()) != 0 && errno != ENOENT)
        throw IoError::fromErrno(
            QCoreApplication::translate("PartialFile", "Cannot create file \"%1\"").arg(path), errno);
    fd_.reset(::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd_.valid())
        throw IoError::fromErrno(
            QCoreApplication::translate("PartialFile", "Cannot create file \"%1\"").arg(path), errno);
    buffer_.resize(BufferSize);
    used_ = 0;
}

bool PartialFile::continueAt(const QString& path, qint64 length) {
    fd_.reset();
    path_ = path;
    UniqueFd fd(::open(QFile::encodeName(path).constData(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!fd.valid() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size != length ||
        ::lseek(fd.get(), 0, SEEK_END) != length)
        return false;
    fd_.reset(fd.release());
    buffer_.resize(BufferSize);
    used_ = 0;
    return true;
}

void PartialFile::append(const char* data, std::size_t length) {
    if (used_ + length > buffer_.size())
        flush();
    if (length > buffer_.size()) {
        WriteAll(fd_.get(), data, length, what());
        return;
    }
    std::memcpy(buffer_.data() + used_, data, length);
    used_ += length;
}

void PartialFile::close() {
    if (!fd_.valid())
        return;
    flush();
    if (fd_.close() != 0)
        throw IoError::fromErrno(what(), errno);
}

void PartialFile::discard() {
    fd_.reset();
    used_ = 0;
    if (!path_.isEmpty())
        ::unlink(QFile::encodeName(path_).constData());
}

QString PartialFile::what() const {
    return QCoreApplication::translate("PartialFile", "Cannot write file \"%1\"").arg(path_);
}

void PartialFile::flush() {
    if (used_ == 0)
        return;
    const std::size_t used = used_;
    used_ = 0; // a failed write is not tried again on close
    WriteAll(fd_.get(), buffer_.data(), used, what());
}

} // namespace orvane
