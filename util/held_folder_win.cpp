/*
 * Walks down a folder tree on Windows by full path. The constructor and enter both go through
 * HoldFolder, which checks the folder on its opened handle; a success extends the path and keeps
 * the handle. Reads and removals append their name to that path and leave the opening to OpenRaw
 * and RemoveRaw.
 */
#include "util/held_folder.h"

#include "util/errors.h"
#include "util/file_ops.h"
#include "util/win_file.h"

#include <cerrno>
#include <vector>

namespace orvane {

struct HeldFolder::State {
    QString path;                      // of the folder reached, "/" separators
    std::vector<UniqueHandle> folders; // every folder on the way, the base first
};

namespace {

// Opens the folder `path` to hold it: read and write sharing only, so that it cannot be renamed or
// removed while held. Null when refused, with errno set.
UniqueHandle HoldFolder(const QString& path, bool followLink) {
    // CreateFileW opens a folder only with backup semantics.
    DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
    if (!followLink)
        flags |= FILE_FLAG_OPEN_REPARSE_POINT;
    UniqueHandle folder(::CreateFileW(WidePath(path).c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, flags,
                                      nullptr));
    if (!folder.valid()) {
        // A mapped value of 0 becomes EIO, so the caller never builds its error from an errno of
        // 0.
        const int number = ErrnoFromWin32(::GetLastError());
        errno = number != 0 ? number : EIO;
        return folder;
    }
    FILE_ATTRIBUTE_TAG_INFO info = {};
    if (!::GetFileInformationByHandleEx(folder.get(), FileAttributeTagInfo, &info, sizeof info)) {
        errno = EIO;
        return UniqueHandle();
    }
    // Tested before the folder check, so that a link to a file gives ELOOP too, not ENOTDIR.
    if (!followLink && (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        errno = ELOOP;
        return UniqueHandle();
    }
    if ((info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        errno = ENOTDIR;
        return UniqueHandle();
    }
    return folder;
}

} // namespace

HeldFolder::HeldFolder(const QString& base, BaseLink link) : state_(std::make_unique<State>()) {
    UniqueHandle folder = HoldFolder(base, link == BaseLink::Follow);
    if (!folder.valid())
        throw IoError::fromErrno(base, errno);
    // One trailing slash is dropped because enter adds its own: "D:/games/" is kept as "D:/games",
    // and entering "data" gives "D:/games/data".
    state_->path = base.endsWith(u'/') ? base.chopped(1) : base;
    state_->folders.push_back(std::move(folder));
}

HeldFolder::~HeldFolder() = default;

bool HeldFolder::enter(const QString& name) {
    const QString path = state_->path + u'/' + name;
    UniqueHandle folder = HoldFolder(path, false);
    if (!folder.valid())
        return false;
    // Changed only once the folder is held, so a refused name leaves the walk where it was.
    state_->path = path;
    state_->folders.push_back(std::move(folder));
    return true;
}

UniqueFd HeldFolder::openToRead(const QString& name) const {
    return OpenRaw(state_->path + u'/' + name, kOpenRead | kOpenNoFollow | kOpenNoBlock);
}

bool HeldFolder::remove(const QString& name) const {
    return RemoveRaw(state_->path + u'/' + name);
}

} // namespace orvane
