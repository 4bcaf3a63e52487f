#include "util/file_mapping.h"

#include "util/errors.h"
#include "util/win_file.h"

#include <fcntl.h>
#include <io.h>

namespace orvane {

FileMapping::FileMapping(int fd, qint64 size, Access access, const QString& name) : size_(std::size_t(size)) {
    if (size_ == 0)
        return;
    const bool writable = access == Access::Write;
    const HANDLE file = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    // a copy-on-write view for reading, as MAP_PRIVATE; the mapping object may close once the view exists
    const UniqueHandle section(::CreateFileMappingW(file, nullptr, writable ? PAGE_READWRITE : PAGE_WRITECOPY,
                                                    DWORD(quint64(size) >> 32),
                                                    DWORD(quint64(size) & 0xffffffffu), nullptr));
    if (!section.valid())
        throw LastIoError(name);
    void* at = ::MapViewOfFile(section.get(), writable ? FILE_MAP_WRITE : FILE_MAP_COPY, 0, 0, size_);
    if (!at)
        throw LastIoError(name);
    data_ = static_cast<char*>(at);
}

FileMapping::~FileMapping() {
    if (data_)
        ::UnmapViewOfFile(data_);
}

void FileMapping::sync(const QString& name) const {
    if (data_ && !::FlushViewOfFile(data_, size_))
        throw LastIoError(name);
}

UniqueFd OpenRegularFile(const QString& path, qint64& size) {
    UniqueHandle file = OpenHandleNoFollow(path, GENERIC_READ, OPEN_EXISTING);
    BY_HANDLE_FILE_INFORMATION info = {};
    if (::GetFileType(file.get()) != FILE_TYPE_DISK || !::GetFileInformationByHandle(file.get(), &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0)
        throw Error(QStringLiteral("%1 is not a regular file").arg(path));
    size = qint64((quint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    return UniqueFd(AdoptHandle(std::move(file), _O_RDONLY));
}

} // namespace orvane
