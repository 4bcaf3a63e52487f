#include "update/unpack.h"

#include "util/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace orvane {

namespace {

struct ReaderDeleter {
    void operator()(struct archive* reader) const { archive_read_free(reader); }
};
using Reader = std::unique_ptr<struct archive, ReaderDeleter>;

class FileDescriptor final {
    Q_DISABLE_COPY_MOVE(FileDescriptor)

public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

[[noreturn]] void Fail(struct archive* reader, const QString& archivePath) {
    const char* reason = archive_error_string(reader);
    const QString text =
        reason != nullptr ? QString::fromLocal8Bit(reason) : QStringLiteral("damaged or truncated data");
    throw Error(QStringLiteral("Cannot unpack \"%1\": %2").arg(archivePath, text));
}

// Relative names only, no "." or ".." components: an item must land inside the target folder.
bool IsSafeItemName(const QString& name) {
    if (name.isEmpty() || name.startsWith(u'/') || name.contains(u'\\'))
        return false;
    const QStringList parts = name.split(u'/', Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return false;
    for (const QString& part : parts) {
        if (part == u"." || part == u"..")
            return false;
    }
    return true;
}

// The folder that holds an item must already exist as a real folder, reached without a symlink.
bool IsExistingRealFolderChain(const QString& root, const QStringList& folders) {
    QString path = root;
    for (const QString& folder : folders) {
        path += u'/' + folder;
        struct stat info {};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
            return false;
    }
    return true;
}

qint64 FreeBytes(const QString& folder) {
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(folder).constData(), &info) != 0)
        return -1;
    return qint64(info.f_bavail) * qint64(info.f_frsize);
}

struct StagedItem {
    QString staged;
    QString target;
};

void WriteItem(struct archive* reader, const QString& archivePath, const QString& staged, int mode) {
    FileDescriptor out(
        ::open(QFile::encodeName(staged).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (out.get() < 0)
        throw IoError::fromErrno(QStringLiteral("Cannot create file \"%1\"").arg(staged), errno);
    for (;;) {
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        const int status = archive_read_data_block(reader, &block, &size, &offset);
        if (status == ARCHIVE_EOF)
            break;
        if (status != ARCHIVE_OK)
            Fail(reader, archivePath);
        // sparse items come with offsets; write where they say
        const char* data = static_cast<const char*>(block);
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = ::pwrite(out.get(), data + done, size - done, offset + la_int64_t(done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                throw IoError::fromErrno(QStringLiteral("Cannot write file \"%1\"").arg(staged), errno);
            done += std::size_t(n);
        }
    }
    if (::close(out.release()) != 0)
        throw IoError::fromErrno(QStringLiteral("Cannot write file \"%1\"").arg(staged), errno);
}

} // namespace

void Unpack7z(const QString& archivePath, const QString& targetDir) {
    const QString root = QDir(targetDir).canonicalPath();
    if (root.isEmpty())
        throw Error(QStringLiteral("Cannot unpack \"%1\": the folder \"%2\" does not exist")
                        .arg(archivePath, targetDir));

    Reader reader(archive_read_new());
    if (!reader)
        throw Error(QStringLiteral("Cannot unpack \"%1\": out of memory").arg(archivePath));
    archive_read_support_format_7zip(reader.get());
    archive_read_support_filter_all(reader.get());
    if (archive_read_open_filename(reader.get(), QFile::encodeName(archivePath).constData(), 64 * 1024) !=
        ARCHIVE_OK)
        Fail(reader.get(), archivePath);

    // A launcher killed in the middle of an unpack leaves its staging folder behind; one pass runs at
    // a time, so any found here is such a leftover, and it may hold as much as the archive expands to.
    const QStringList leftovers = QDir(root).entryList({QStringLiteral(".orvane-staging-*")},
                                                       QDir::Dirs | QDir::Hidden | QDir::NoSymLinks);
    for (const QString& leftover : leftovers)
        QDir(root + u'/' + leftover).removeRecursively();

    QTemporaryDir staging(root + QStringLiteral("/.orvane-staging-XXXXXX"));
    if (!staging.isValid())
        throw Error(QStringLiteral("Cannot unpack \"%1\": %2").arg(archivePath, staging.errorString()));

    std::vector<StagedItem> items;
    for (;;) {
        struct archive_entry* entry = nullptr;
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status != ARCHIVE_OK)
            Fail(reader.get(), archivePath);
        const char* rawName = archive_entry_pathname_utf8(entry);
        const QString name = rawName != nullptr ? QString::fromUtf8(rawName) : QString();
        if (!IsSafeItemName(name))
            throw Error(
                QStringLiteral("Cannot unpack \"%1\": unsafe item name \"%2\"").arg(archivePath, name));
        if (archive_entry_hardlink(entry) != nullptr || archive_entry_symlink(entry) != nullptr)
            throw Error(QStringLiteral("Cannot unpack \"%1\": \"%2\" is a link").arg(archivePath, name));
        QStringList folders = name.split(u'/', Qt::SkipEmptyParts);
        const mode_t type = archive_entry_filetype(entry);
        if (type == AE_IFDIR) {
            // folders are never created; one that exists already is fine
            if (!IsExistingRealFolderChain(root, folders))
                throw Error(QStringLiteral("Cannot unpack \"%1\": the folder \"%2\" does not exist")
                                .arg(archivePath, name));
            continue;
        }
        if (type != AE_IFREG)
            throw Error(
                QStringLiteral("Cannot unpack \"%1\": \"%2\" is not a plain file").arg(archivePath, name));
        const QString fileName = folders.takeLast();
        if (!IsExistingRealFolderChain(root, folders))
            throw Error(QStringLiteral("Cannot unpack \"%1\": the folder of \"%2\" does not exist")
                            .arg(archivePath, name));
        // checked now: a rename that fails after others succeeded would leave a half-applied archive
        struct stat existing {};
        if (::lstat(QFile::encodeName(root + u'/' + name).constData(), &existing) == 0 &&
            S_ISDIR(existing.st_mode))
            throw Error(
                QStringLiteral("Cannot unpack \"%1\": \"%2\" is a folder here").arg(archivePath, name));
        if (archive_entry_size_is_set(entry)) {
            const qint64 free = FreeBytes(root);
            if (free >= 0 && archive_entry_size(entry) > free)
                throw Error(QStringLiteral("Cannot unpack \"%1\": not enough free disk space for \"%2\"")
                                .arg(archivePath, name));
        }
        const QString staged = staging.filePath(QString::number(items.size()));
        // the owner may always rewrite the file at the next update; nobody else may write it
        const int mode = int(archive_entry_perm(entry) & 0755) | 0600;
        WriteItem(reader.get(), archivePath, staged, mode);
        items.push_back({staged, root + u'/' + name});
    }

    // Everything arrived intact: only now replace the targets.
    for (const StagedItem& item : items) {
        if (::rename(QFile::encodeName(item.staged).constData(),
                     QFile::encodeName(item.target).constData()) != 0)
            throw IoError::fromErrno(QStringLiteral("Cannot create file \"%1\"").arg(item.target), errno);
    }
}

} // namespace orvane

// Interim form over the folder unpacker; replaced by a streaming reader.
#include "update/crc.h"
namespace orvane {
UnpackedFile UnpackSingleItem(const QString& archive, const QString& itemName, qint64 maxBytes,
                              const QString& destination, const std::atomic<bool>*) {
    QTemporaryDir staging(QFileInfo(destination).absolutePath() + QStringLiteral("/.orvane-staging-XXXXXX"));
    if (!staging.isValid())
        throw Error(QStringLiteral("Cannot unpack \"%1\": %2").arg(archive, staging.errorString()));
    Unpack7z(archive, staging.path());
    const QStringList items =
        QDir(staging.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (items != QStringList{itemName})
        throw Error(QStringLiteral("Cannot unpack \"%1\": it holds %2 instead of %3")
                        .arg(archive, items.join(QStringLiteral(", ")), itemName));
    const QString item = staging.filePath(itemName);
    UnpackedFile result;
    result.size = QFileInfo(item).size();
    if (result.size > maxBytes)
        throw Error(QStringLiteral("Cannot unpack \"%1\": %2 is larger than expected").arg(archive, itemName));
    result.crc = FileCRC32(item);
    if (::rename(QFile::encodeName(item).constData(), QFile::encodeName(destination).constData()) != 0)
        throw IoError::fromErrno(QStringLiteral("Cannot create file \"%1\"").arg(destination), errno);
    return result;
}
} // namespace orvane
