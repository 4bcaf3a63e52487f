#include "util/file_ops.h"

#include "util/errors.h"
#include "util/paths.h"
#include "util/win_file.h"

#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <io.h>

namespace orvane {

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
                                        FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (file.valid()) {
            tempPath = name;
            return UniqueFd(AdoptHandle(std::move(file), _O_RDWR));
        }
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_EXISTS || attempt == 16)
            throw IoErrorFromWin32(path, error);
    }
}

void RenameReplacing(const QString& from, const QString& to) {
    // the rename itself is atomic on one volume; write-through returns once it is on the disk. A link at
    // `to` is replaced, not followed.
    if (!::MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        throw LastIoError(to);
}

bool RemoveFile(const QString& path) {
    // DeleteFileW removes a link itself, never its target
    if (::DeleteFileW(WidePath(path).c_str()))
        return true;
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
        return false;
    throw IoErrorFromWin32(path, error);
}

void SyncFile(int fd, const QString& what) {
    if (!::FlushFileBuffers(reinterpret_cast<HANDLE>(::_get_osfhandle(fd))))
        throw LastIoError(what);
}

bool MayReplace(const QString& path) {
    const DWORD attributes = ::GetFileAttributesW(WidePath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return ::GetLastError() == ERROR_FILE_NOT_FOUND;
    return (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY |
                          FILE_ATTRIBUTE_DEVICE)) == 0;
}

} // namespace orvane
