/*
 * Reads the Windows hosts file and replaces it as a whole. The new content goes to a file beside
 * it, which is synced, closed, given the old attributes and renamed over the target; where access
 * to the folder is refused, the hosts file is rewritten in place. Win32 handles are turned into
 * descriptors, so that the shared read, write and sync helpers work on them.
 */
#include "game/hosts_file.h"

#include "util/errors.h"
#include "util/file_ops.h"
#include "util/temp_file.h"
#include "util/unique_fd.h"
#include "util/win_file.h"

#include <cerrno>
#include <fcntl.h>

namespace orvane {
namespace {

QString WriteText(const QString& path) {
    return QStringLiteral("Cannot write the hosts file %1").arg(path);
}

// Last resort where no file can be made beside it (a folder closed to us, the file itself writable):
// truncate and rewrite it.
void RewriteInPlace(const QString& path, const QByteArray& content) {
    // TRUNCATE_EXISTING fails on a missing file instead of creating one, and the reparse flag
    // opens a link itself, not its target.
    UniqueHandle file(::CreateFileW(WidePath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    TRUNCATE_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.valid())
        throw LastIoError(WriteText(path));
    const UniqueFd fd(AdoptHandle(std::move(file), _O_WRONLY));
    WriteAll(fd.get(), content, WriteText(path));
    SyncFile(fd.get(), WriteText(path));
}

} // namespace

QString SystemHostsPath() {
    wchar_t folder[MAX_PATH] = {};
    const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
    // The length leaves out the terminating null: 19 for C:\Windows\System32.
    return QString::fromWCharArray(folder, int(length)) + QStringLiteral("\\drivers\\etc\\hosts");
}

QByteArray HostsLineEnd() {
    return "\r\n";
}

QByteArray ReadHostsFile(const QString& path) {
    const QString what = QStringLiteral("Cannot read the hosts file %1").arg(path);
    UniqueHandle file(::CreateFileW(WidePath(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid())
        throw LastIoError(what);
    const UniqueFd fd(AdoptHandle(std::move(file), _O_RDONLY));
    return ReadAll(fd.get(), what);
}

void ReplaceHostsFile(const QString& path, const QByteArray& content) {
    const DWORD attributes = ::GetFileAttributesW(WidePath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        throw LastIoError(WriteText(path));
    // read-only means read-only, also for an administrator
    if (attributes & FILE_ATTRIBUTE_READONLY)
        throw IoError::fromErrno(WriteText(path), EACCES);
    QString temp;
    UniqueFd fd(-1);
    try {
        fd = CreateFileBeside(path, 0644, temp);
    } catch (const IoError& e) {
        // Only refused access leads to the rewrite; another failure gets the hosts file's message
        // in front and keeps its error number.
        if (e.errorNumber() == EACCES)
            return RewriteInPlace(path, content);
        throw IoError(WriteText(path) + QStringLiteral(": ") + e.message(), e.errorNumber());
    }
    TempFileGuard guard(temp);
    WriteAll(fd.get(), content, WriteText(path));
    SyncFile(fd.get(), WriteText(path));
    // Closed before the rename, since Windows refuses to rename a file held open without delete
    // sharing.
    if (fd.close() != 0)
        throw IoError::fromErrno(WriteText(path), errno);
    // the new file takes the old one's attributes (archive, hidden, system), which a rename would not keep
    ::SetFileAttributesW(WidePath(temp).c_str(), attributes);
    guard.renameTo(path);
}

} // namespace orvane
