#pragma once

#include "util/unique_fd.h"

#include <QString>
#include <QtGlobal>

#include <vector>

namespace orvane {

// The file a download writes: made new (whatever stood at the name removed, never followed), or an
// earlier partial download continued at its end. Writes are gathered in a buffer: one system call per
// small piece would cost more than the transfer itself on a fast link.
class PartialFile final {
    Q_DISABLE_COPY_MOVE(PartialFile)

public:
    PartialFile() = default;

    bool isOpen() const { return fd_.valid(); }
    // Removes whatever is at `path` and creates the file anew. Raises IoError.
    void create(const QString& path);
    // Opens the plain file at `path` to write after its `length` bytes; false when it is not a plain
    // file of exactly that length (a link is never followed).
    bool continueAt(const QString& path, qint64 length);
    void append(const char* data, std::size_t length);
    // Writes out what is buffered and closes the file, which stays. Raises IoError.
    void close();
    // Closes the file and removes it.
    void discard();

private:
    QString what() const;
    void flush();

    QString path_;
    UniqueFd fd_{-1};
    std::vector<char> buffer_;
    std::size_t used_ = 0;
};

} // namespace orvane
