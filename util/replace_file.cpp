#include "util/replace_file.h"

#include "util/errors.h"
#include "util/paths.h"
#include "util/temp_file.h"
#include "util/unique_fd.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {

void ReplaceFile(const QString& path, const QByteArray& content, mode_t mode) {
    // a hidden name in the same folder, so that the rename stays on one file system
    QByteArray temp =
        QFile::encodeName(DirectoryPart(path)) + "." + QFile::encodeName(FileNamePart(path)) + ".XXXXXX";
    UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (!fd.valid())
        throw IoError::fromErrno(path, errno);
    TempFileGuard guard(temp);
    // fchmod, unlike the mode given to open, is not narrowed by the umask
    if (::fchmod(fd.get(), mode) != 0)
        throw IoError::fromErrno(path, errno);
    WriteAll(fd.get(), content, path);
    if (::fsync(fd.get()) != 0)
        throw IoError::fromErrno(path, errno);
    if (fd.close() != 0)
        throw IoError::fromErrno(path, errno);
    guard.renameTo(path);
}

} // namespace orvane
