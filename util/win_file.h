#pragma once

// Windows only: the handles and names under the file layer of util/*_win.cpp.

#include "util/errors.h"

#include <QString>
#include <QtGlobal>

#include <string>
#include <windows.h>

namespace orvane {

// Owns a kernel handle and closes it on every path out.
class UniqueHandle final {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    ~UniqueHandle() { reset(); }
    Q_DISABLE_COPY(UniqueHandle)
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = other.release();
        }
        return *this;
    }

    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != nullptr; }
    void reset() {
        if (handle_)
            ::CloseHandle(handle_);
        handle_ = nullptr;
    }
    HANDLE release() {
        HANDLE handle = handle_;
        handle_ = nullptr;
        return handle;
    }

private:
    HANDLE handle_ = nullptr;
};

// A path as the wide-character functions take it: UTF-16, backslashes; never through the ANSI code page.
std::wstring WidePath(const QString& path);

// "<what>: <the system's text for `error`>"; a full disk also carries ENOSPC, as on POSIX.
IoError IoErrorFromWin32(const QString& what, DWORD error);
// The errno value that names `error` (ENOENT, EEXIST, EACCES, ENOSPC: a quota too), or 0 for any other.
int ErrnoFromWin32(DWORD error);

inline IoError LastIoError(const QString& what) {
    return IoErrorFromWin32(what, ::GetLastError());
}

// Every file of the launcher is opened with these sharing modes: another program (or a thread of this one)
// may read it, and may rename or replace it while it is open, as on POSIX.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens `path` without following a link or junction at its last name: CreateFileW with `access`,
// `disposition` and `flags`, and a reparse point found there is refused (IoError). Throws IoError when
// the system refuses.
UniqueHandle OpenHandleNoFollow(const QString& path, DWORD access, DWORD disposition, DWORD flags = 0);

// Whether the open file is a reparse point (a symbolic link, a junction, a mount point).
bool IsReparsePoint(HANDLE file);

// A C runtime descriptor (binary mode) owning `handle`, for the descriptor-based code shared with POSIX.
int AdoptHandle(UniqueHandle handle, int flags);

} // namespace orvane
