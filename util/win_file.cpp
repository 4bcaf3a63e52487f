#include "util/win_file.h"

#include <cerrno>
#include <fcntl.h>
#include <io.h>

namespace orvane {

std::wstring WidePath(const QString& path) {
    QString native = path;
    native.replace(u'/', u'\\');
    return native.toStdWString();
}

namespace {
// ERROR_DISK_QUOTA_EXCEEDED, which MinGW's headers do not define
constexpr DWORD kDiskQuotaExceeded = 1295;
} // namespace

int ErrnoFromWin32(DWORD error) {
    switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case kDiskQuotaExceeded: // the errno of a quota, EDQUOT, the C library lacks
        return ENOSPC;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return ENOENT;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return EACCES;
    }
    return 0;
}

IoError IoErrorFromWin32(const QString& what, DWORD error) {
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                              FORMAT_MESSAGE_IGNORE_INSERTS,
                                          nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    QString reason = length ? QString::fromWCharArray(text, length).trimmed()
                            : QStringLiteral("error %1").arg(qulonglong(error));
    if (text)
        ::LocalFree(text);
    return IoError(QStringLiteral("%1: %2").arg(what, reason), ErrnoFromWin32(error));
}

bool IsReparsePoint(HANDLE file) {
    FILE_ATTRIBUTE_TAG_INFO info = {};
    if (!::GetFileInformationByHandleEx(file, FileAttributeTagInfo, &info, sizeof info))
        return true; // what cannot be told apart is not trusted
    return (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

UniqueHandle OpenHandleNoFollow(const QString& path, DWORD access, DWORD disposition, DWORD flags) {
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link or junction itself instead of its target, so it can be seen
    // and refused; FILE_FLAG_BACKUP_SEMANTICS lets a folder be opened for the same check
    UniqueHandle file(::CreateFileW(WidePath(path).c_str(), access, kShareAll, nullptr, disposition,
                                    flags | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                    nullptr));
    if (!file.valid())
        throw LastIoError(path);
    if (IsReparsePoint(file.get()))
        throw IoError(QStringLiteral("%1: is a link, which is not followed").arg(path), ELOOP);
    return file;
}

int AdoptHandle(UniqueHandle handle, int flags) {
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle.get()), flags | _O_BINARY);
    if (fd < 0)
        throw IoError(QStringLiteral("no file descriptor is left"), EMFILE);
    handle.release(); // the descriptor closes it now
    return fd;
}

} // namespace orvane
