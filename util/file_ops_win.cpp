#include "util/file_ops.h"

#include "util/errors.h"
#include "util/paths.h"
#include "util/win_file.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <memory>
#include <vector>

namespace orvane {

UniqueFd OpenNoFollow(const QString& path, OpenFor how, int /*mode: no permission bits on Windows*/) {
    DWORD access = GENERIC_READ;
    DWORD disposition = OPEN_EXISTING;
    int flags = _O_RDONLY;
    switch (how) {
    case OpenFor::Read:
        break;
    case OpenFor::Write:
        access = GENERIC_WRITE;
        flags = _O_WRONLY;
        break;
    case OpenFor::CreateNew:
        access = GENERIC_READ | GENERIC_WRITE;
        disposition = CREATE_NEW;
        flags = _O_RDWR;
        break;
    }
    UniqueHandle file = OpenHandleNoFollow(path, access, disposition);
    // only files: a folder (opened for the link check) or a device is refused
    BY_HANDLE_FILE_INFORMATION info = {};
    if (::GetFileType(file.get()) != FILE_TYPE_DISK || !::GetFileInformationByHandle(file.get(), &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0)
        throw IoError(QStringLiteral("%1: is not a file").arg(path), EISDIR);
    return UniqueFd(AdoptHandle(std::move(file), flags));
}

NameKind KindAt(const QString& path) {
    const UniqueHandle file(
        ::CreateFileW(WidePath(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                      FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.valid()) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return NameKind::Missing;
        throw IoErrorFromWin32(path, error);
    }
    FILE_ATTRIBUTE_TAG_INFO info = {};
    if (!::GetFileInformationByHandleEx(file.get(), FileAttributeTagInfo, &info, sizeof info))
        throw LastIoError(path);
    if (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return NameKind::Link;
    if (info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return NameKind::Folder;
    return ::GetFileType(file.get()) == FILE_TYPE_DISK && !(info.FileAttributes & FILE_ATTRIBUTE_DEVICE)
               ? NameKind::File
               : NameKind::Other;
}

qint64 FreeBytes(const QString& folder) {
    // what this user may use, under a quota too
    ULARGE_INTEGER available = {};
    if (!::GetDiskFreeSpaceExW(WidePath(folder).c_str(), &available, nullptr, nullptr))
        throw LastIoError(folder);
    return qint64(available.QuadPart);
}

QString VolumeRootOf(const QString& path) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    wchar_t root[MAX_PATH + 1] = {};
    if (!::GetVolumePathNameW(WidePath(absolute).c_str(), root, MAX_PATH))
        return absolute;
    return QDir::fromNativeSeparators(QString::fromWCharArray(root));
}

UniqueFd CreateNewFile(const QString& path) {
    // CREATE_NEW fails on any name that exists, a dangling link included: nothing is followed
    UniqueHandle file(::CreateFileW(WidePath(path).c_str(), FILE_APPEND_DATA | SYNCHRONIZE, kShareAll,
                                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                                    nullptr));
    if (!file.valid())
        throw LastIoError(path);
    return UniqueFd(AdoptHandle(std::move(file), _O_WRONLY | _O_APPEND));
}

UniqueFd CreateFileBeside(const QString& path, int /*mode: no permission bits on Windows*/,
                          QString& tempPath) {
    for (int attempt = 0;; ++attempt) {
        const QString name = DirectoryPart(path) + u'.' + FileNamePart(path) + u'.' +
                             QString::number(QRandomGenerator::system()->generate64(), 36);
        UniqueHandle file(::CreateFileW(WidePath(name).c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll,
                                        nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (file.valid()) {
            tempPath = name;
            return UniqueFd(AdoptHandle(std::move(file), _O_RDWR));
        }
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_EXISTS || attempt == 16)
            throw IoErrorFromWin32(path, error);
    }
}

namespace {

// Opened to be renamed or removed: the name itself, a link included, never what it points to.
UniqueHandle OpenForDeletion(const QString& path) {
    return UniqueHandle(::CreateFileW(WidePath(path).c_str(), DELETE | SYNCHRONIZE, kShareAll, nullptr,
                                      OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// The calls with POSIX semantics exist from Windows 10 1709 on, on NTFS; elsewhere they are refused with
// one of these, and the classic call is used.
// the classes of SetFileInformationByHandle for those (the SDK's values; MinGW's header shows them
// only for a later _WIN32_WINNT than it can be given)
constexpr auto kFileDispositionInfoEx = FILE_INFO_BY_HANDLE_CLASS(21);
constexpr auto kFileRenameInfoEx = FILE_INFO_BY_HANDLE_CLASS(22);

bool Unsupported(DWORD error) {
    return error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED ||
           error == ERROR_INVALID_FUNCTION || error == ERROR_CALL_NOT_IMPLEMENTED;
}

} // namespace

void RenameReplacing(const QString& from, const QString& to) {
    // POSIX semantics: the name changes hands at once, also while others hold the old file open with delete
    // sharing (they keep reading the old file). The rename is atomic on one volume; a link at `to` is
    // replaced, not followed.
    if (UniqueHandle file = OpenForDeletion(from); file.valid()) {
        const std::wstring name = WidePath(to);
        const DWORD nameBytes = DWORD(name.size() * sizeof(wchar_t));
        std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + nameBytes);
        auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
        info->Flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
        info->RootDirectory = nullptr;
        info->FileNameLength = nameBytes;
        std::memcpy(info->FileName, name.data(), nameBytes);
        // the new bytes were written through before (SyncFile); NTFS journals the rename itself
        if (::SetFileInformationByHandle(file.get(), kFileRenameInfoEx, info, DWORD(buffer.size())))
            return;
        if (const DWORD error = ::GetLastError(); !Unsupported(error))
            throw IoErrorFromWin32(to, error);
    }
    // write-through returns once the rename is on the disk
    if (!::MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        throw LastIoError(to);
}

bool RemoveFile(const QString& path) {
    // the link itself, never its target; with POSIX semantics the name goes at once even while the file
    // is still open elsewhere, so that a new file can take it
    const UniqueHandle file = OpenForDeletion(path);
    if (!file.valid()) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return false;
        throw IoErrorFromWin32(path, error);
    }
    FILE_DISPOSITION_INFO_EX posix = {FILE_DISPOSITION_FLAG_DELETE | FILE_DISPOSITION_FLAG_POSIX_SEMANTICS};
    if (::SetFileInformationByHandle(file.get(), kFileDispositionInfoEx, &posix, sizeof posix))
        return true;
    if (const DWORD error = ::GetLastError(); !Unsupported(error))
        throw IoErrorFromWin32(path, error);
    FILE_DISPOSITION_INFO classic = {TRUE};
    if (!::SetFileInformationByHandle(file.get(), FileDispositionInfo, &classic, sizeof classic))
        throw LastIoError(path);
    return true;
}

void SyncFile(int fd, const QString& what) {
    if (!::FlushFileBuffers(reinterpret_cast<HANDLE>(::_get_osfhandle(fd))))
        throw LastIoError(what);
}

bool MayReplace(const QString& path) {
    // the name itself: a link or junction is seen as one, never followed
    const UniqueHandle file(
        ::CreateFileW(WidePath(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                      FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.valid())
        return ::GetLastError() == ERROR_FILE_NOT_FOUND;
    FILE_ATTRIBUTE_TAG_INFO info = {};
    if (!::GetFileInformationByHandleEx(file.get(), FileAttributeTagInfo, &info, sizeof info))
        return false;
    return (info.FileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY |
                                   FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DEVICE)) == 0 &&
           ::GetFileType(file.get()) == FILE_TYPE_DISK;
}

namespace {

void SetErrnoFromWin32(DWORD error) {
    const int number = ErrnoFromWin32(error);
    errno = number != 0 ? number : EIO;
}

HANDLE HandleOfFd(int fd) {
    return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

} // namespace

namespace {

struct CloseFind {
    void operator()(HANDLE find) const { ::FindClose(find); }
};

} // namespace

bool ListFolder(const QString& folder,
                const std::function<void(const QString& name, bool linkOrUnknown)>& each) {
    QString pattern = folder;
    if (!pattern.endsWith(u'/') && !pattern.endsWith(u'\\'))
        pattern += u'/';
    pattern += u'*';
    WIN32_FIND_DATAW item = {};
    const HANDLE first = ::FindFirstFileExW(WidePath(pattern).c_str(), FindExInfoBasic, &item,
                                            FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (first == INVALID_HANDLE_VALUE)
        return false;
    const std::unique_ptr<void, CloseFind> find(first);
    do {
        const QString name = QString::fromWCharArray(item.cFileName);
        if (name == u"." || name == u"..")
            continue;
        each(name, (item.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0);
    } while (::FindNextFileW(first, &item));
    return true;
}

UniqueFd OpenRaw(const QString& path, unsigned bits, int /*mode: no permission bits on Windows*/) {
    DWORD access = GENERIC_READ;
    int flags = _O_RDONLY;
    if (bits & kOpenWrite) {
        access = GENERIC_WRITE;
        flags = _O_WRONLY;
    } else if (bits & kOpenReadWrite) {
        access = GENERIC_READ | GENERIC_WRITE;
        flags = _O_RDWR;
    }
    // CREATE_NEW refuses any name that exists, a dangling link included; a folder is opened (and told
    // apart by the caller's StatusOf) as open(2) opens one for reading
    const DWORD disposition = (bits & kOpenCreateNew) ? CREATE_NEW : OPEN_EXISTING;
    DWORD attributes = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS;
    if (bits & kOpenNoFollow)
        attributes |= FILE_FLAG_OPEN_REPARSE_POINT;
    UniqueHandle file(
        ::CreateFileW(WidePath(path).c_str(), access, kShareAll, nullptr, disposition, attributes, nullptr));
    if (!file.valid()) {
        SetErrnoFromWin32(::GetLastError());
        return UniqueFd(-1);
    }
    if ((bits & kOpenNoFollow) && IsReparsePoint(file.get())) {
        errno = ELOOP;
        return UniqueFd(-1);
    }
    return UniqueFd(AdoptHandle(std::move(file), flags));
}

namespace {

bool StatusOfHandle(HANDLE file, FileStatus& status) {
    FILE_ATTRIBUTE_TAG_INFO tags = {};
    FILE_STANDARD_INFO standard = {};
    if (!::GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tags, sizeof tags) ||
        !::GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard)) {
        SetErrnoFromWin32(::GetLastError());
        return false;
    }
    status.size = qint64(standard.EndOfFile.QuadPart);
    if (tags.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        status.kind = NameKind::Link;
    else if (tags.FileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        status.kind = NameKind::Folder;
    else if (::GetFileType(file) == FILE_TYPE_DISK && !(tags.FileAttributes & FILE_ATTRIBUTE_DEVICE))
        status.kind = NameKind::File;
    else
        status.kind = NameKind::Other;
    return true;
}

} // namespace

bool StatusOf(int fd, FileStatus& status) {
    const HANDLE file = HandleOfFd(fd);
    if (file == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return false;
    }
    return StatusOfHandle(file, status);
}

bool StatusAt(const QString& path, FileStatus& status) {
    const UniqueHandle file(
        ::CreateFileW(WidePath(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                      FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.valid()) {
        SetErrnoFromWin32(::GetLastError());
        return false;
    }
    return StatusOfHandle(file.get(), status);
}

bool RemoveRaw(const QString& path) {
    try {
        if (RemoveFile(path))
            return true;
        errno = ENOENT;
    } catch (const IoError& error) {
        errno = error.errorNumber() != 0 ? error.errorNumber() : EIO;
    }
    return false;
}

bool MakeFolderRaw(const QString& path) {
    if (::CreateDirectoryW(WidePath(path).c_str(), nullptr))
        return true;
    SetErrnoFromWin32(::GetLastError());
    return false;
}

qint64 SeekToEnd(int fd) {
    return qint64(::_lseeki64(fd, 0, SEEK_END));
}

void AdviseSequential(int /*fd: the cache manager reads ahead by itself*/) {}

int ReserveBytes(int fd, qint64 size) {
    FILE_END_OF_FILE_INFO end = {};
    end.EndOfFile.QuadPart = size;
    if (::SetFileInformationByHandle(HandleOfFd(fd), FileEndOfFileInfo, &end, sizeof end))
        return 0;
    const int number = ErrnoFromWin32(::GetLastError());
    return number != 0 ? number : EIO;
}

} // namespace orvane
