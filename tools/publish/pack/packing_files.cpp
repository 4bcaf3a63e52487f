/*
 * Opens, creates and commits the files packing works on, turning a failed system call here into an
 * IoError.
 */
#include "tools/publish/pack/packing_files.h"

#include "util/errors.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace orvane::publish {

UniqueFd OpenPackingSource(const QString& source, struct stat& info) {
    UniqueFd in(::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0)
        throw IoError::fromErrno(source, errno);
    // Asked of the descriptor, so a path replaced meanwhile cannot mislead it.
    if (::fstat(in.get(), &info) != 0)
        throw IoError::fromErrno(source, errno);
    return in;
}

UniqueFd CreatePackingPart(const QString& part) {
    UniqueFd out(::open(QFile::encodeName(part).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (out.get() < 0)
        throw IoError::fromErrno(part, errno);
    return out;
}

void FinishPackingPart(UniqueFd& out, TempFileGuard& guard, const QString& part, const QString& destination) {
    // Synced before the rename, or a crash could leave the destination naming incomplete data.
    if (::fsync(out.get()) != 0)
        throw IoError::fromErrno(part, errno);
    // Close can still report a failed write, so it precedes the rename.
    if (out.close() != 0)
        throw IoError::fromErrno(part, errno);
    guard.renameTo(destination);
}

void SyncFileSystemOf(const QString& folder) {
    const UniqueFd fd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid())
        throw IoError::fromErrno(folder, errno);
    // syncfs takes any descriptor on the file system; the folder's own serves.
    if (::syncfs(fd.get()) != 0)
        throw IoError::fromErrno(folder, errno);
}

} // namespace orvane::publish
