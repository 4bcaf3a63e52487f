/*
 * Writes a download to disk through a 256 KiB buffer. Either create or continueAt opens the file
 * and must come before append; close then writes the rest out, while discard drops it and removes
 * the file.
 */
#include "update/net/partial_file.h"

#include "util/errors.h"
#include "util/file_ops.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <cstring>

namespace orvane {

namespace {
constexpr std::size_t BufferSize = 256 * 1024;
} // namespace

void PartialFile::create(const QString& path) {
    fd_.reset();
    path_ = path;
    if (!RemoveRaw(path) && errno != ENOENT)
        throw IoError::fromErrno(
            QCoreApplication::translate("PartialFile", "Cannot create file \"%1\"").arg(path), errno);
    // The name was cleared just above, and create-new makes the open fail if something has taken
    // it since.
    fd_ = OpenRaw(path, kOpenWrite | kOpenCreateNew | kOpenNoFollow, 0644);
    if (!fd_.valid())
        throw IoError::fromErrno(
            QCoreApplication::translate("PartialFile", "Cannot create file \"%1\"").arg(path), errno);
    buffer_.resize(BufferSize);
    used_ = 0;
}

bool PartialFile::continueAt(const QString& path, qint64 length) {
    fd_.reset();
    path_ = path;
    // The descriptor stays local until all checks pass, so after false the object is not open.
    // `path_` is set by then, and discard would still remove that file.
    UniqueFd fd = OpenRaw(path, kOpenWrite | kOpenNoFollow);
    FileStatus status;
    if (!fd.valid() || !StatusOf(fd.get(), status) || status.kind != NameKind::File ||
        status.size != length || SeekToEnd(fd.get()) != length)
        return false;
    fd_.reset(fd.release());
    buffer_.resize(BufferSize);
    used_ = 0;
    return true;
}

void PartialFile::append(const char* data, std::size_t length) {
    // Flushing first keeps the bytes in order, also for a piece too large for the buffer, which is
    // written directly. With 200 KiB held, 100 KiB more causes a flush and is then buffered alone.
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
    // Some file systems report a failed write only on closing, so this result counts as well.
    if (fd_.close() != 0)
        throw IoError::fromErrno(what(), errno);
}

void PartialFile::discard() {
    fd_.reset();
    used_ = 0;
    if (!path_.isEmpty())
        RemoveRaw(path_);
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
