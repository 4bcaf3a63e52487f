#pragma once

#include "util/unique_fd.h"

#include <QString>
#include <QtGlobal>

#include <cstddef>

namespace orvane {

// A file's bytes mapped for as long as the object lives, read-only and private, or writable and
// shared with the file; an empty file maps to nothing (data() is null). Raises IoError when the map
// cannot be made.
class FileMapping final {
public:
    enum class Access { Read, Write };
    FileMapping(int fd, qint64 size, Access access, const QString& name);
    ~FileMapping();
    Q_DISABLE_COPY_MOVE(FileMapping)

    char* data() const { return data_; }
    std::size_t size() const { return size_; }
    // Writes a writable mapping's bytes through to the file; raises IoError when that fails.
    void sync(const QString& name) const;

private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
};

// A regular file opened for reading, never through a link, never blocking on a device or a pipe;
// `size` is its size. Raises IoError when it cannot be opened and Error when it is not a regular file.
UniqueFd OpenRegularFile(const QString& path, qint64& size);

} // namespace orvane
