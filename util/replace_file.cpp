#include "util/replace_file.h"

#include "util/file_ops.h"
#include "util/temp_file.h"
#include "util/unique_fd.h"

#include <cerrno>

namespace orvane {

void ReplaceFileContent(const QString& path, const QByteArray& content, mode_t mode) {
    // a hidden name in the same folder, so that the rename stays on one file system
    QString temp;
    UniqueFd fd = CreateFileBeside(path, int(mode), temp);
    TempFileGuard guard(temp);
    WriteAll(fd.get(), content, path);
    SyncFile(fd.get(), path);
    if (fd.close() != 0)
        throw IoError::fromErrno(path, errno);
    guard.renameTo(path);
}

} // namespace orvane
