#include "update/unpack.h"

#include "update/archive_reader.h"
#include "update/crc.h"
#include "util/errors.h"
#include "util/temp_file.h"
#include "util/unique_fd.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace orvane {

namespace {

// Large enough that the decoder, not the calls, sets the pace; small enough to stay in the cache.
constexpr std::size_t ChunkSize = 256 * 1024;

Error UnpackError(const QString& archivePath, const QString& reason) {
    return Error(QStringLiteral("Cannot unpack \"%1\": %2").arg(archivePath, reason));
}

// Copies the current item's content to `fd` (the file `target`), stopping with an error before
// anything beyond `maxBytes` is written.
UnpackedFile CopyContent(ArchiveReader& reader, int fd, const QString& target, qint64 maxBytes,
                         const std::atomic<bool>* stop) {
    const auto buffer = std::make_unique_for_overwrite<char[]>(ChunkSize);
    const QString what = QStringLiteral("Cannot write file \"%1\"").arg(target);
    UnpackedFile written;
    std::uint32_t crc = 0xFFFFFFFFu;
    for (;;) {
        if (stop != nullptr && stop->load())
            throw ArchiveError(QStringLiteral("stopped"));
        const std::size_t got = reader.read(buffer.get(), ChunkSize);
        if (got == 0)
            break;
        if (qint64(got) > maxBytes - written.size)
            throw ArchiveError(QStringLiteral("the content is larger than %1 bytes").arg(maxBytes));
        WriteAll(fd, buffer.get(), got, what);
        crc = UpdateCRC32(crc, buffer.get(), got);
        written.size += qint64(got);
    }
    written.crc = ~crc;
    return written;
}

// --- the former whole-archive unpacker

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

void UnpackAllItems(const QString& archivePath, const QString& root) {
    ArchiveReader reader(archivePath);

    // A launcher killed in the middle of an unpack leaves its staging folder behind; one pass runs at
    // a time, so any found here is such a leftover, and it may hold as much as the archive expands to.
    const QStringList leftovers = QDir(root).entryList({QStringLiteral(".orvane-staging-*")},
                                                       QDir::Dirs | QDir::Hidden | QDir::NoSymLinks);
    for (const QString& leftover : leftovers)
        QDir(root + u'/' + leftover).removeRecursively();

    QTemporaryDir staging(root + QStringLiteral("/.orvane-staging-XXXXXX"));
    if (!staging.isValid())
        throw ArchiveError(staging.errorString());

    std::vector<StagedItem> items;
    while (const std::optional<ArchiveItemInfo> item = reader.next()) {
        const QString& name = item->name;
        if (!IsSafeItemName(name))
            throw ArchiveError(QStringLiteral("unsafe item name \"%1\"").arg(name));
        QStringList folders = name.split(u'/', Qt::SkipEmptyParts);
        if (item->kind == ArchiveItemKind::Folder) {
            // folders are never created; one that exists already is fine
            if (!IsExistingRealFolderChain(root, folders))
                throw ArchiveError(QStringLiteral("the folder \"%1\" does not exist").arg(name));
            continue;
        }
        if (const QString problem = RegularFileProblem(*item); !problem.isEmpty())
            throw ArchiveError(problem);
        const QString fileName = folders.takeLast();
        if (!IsExistingRealFolderChain(root, folders))
            throw ArchiveError(QStringLiteral("the folder of \"%1\" does not exist").arg(name));
        // checked now: a rename that fails after others succeeded would leave a half-applied archive
        struct stat existing {};
        if (::lstat(QFile::encodeName(root + u'/' + name).constData(), &existing) == 0 &&
            S_ISDIR(existing.st_mode))
            throw ArchiveError(QStringLiteral("\"%1\" is a folder here").arg(name));
        if (item->size) {
            const qint64 free = FreeBytes(root);
            if (free >= 0 && *item->size > free)
                throw ArchiveError(QStringLiteral("not enough free disk space for \"%1\"").arg(name));
        }
        const QString staged = staging.filePath(QString::number(items.size()));
        UniqueFd out(
            ::open(QFile::encodeName(staged).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        if (!out.valid())
            throw IoError::fromErrno(QStringLiteral("Cannot create file \"%1\"").arg(staged), errno);
        CopyContent(reader, out.get(), staged, std::numeric_limits<qint64>::max(), nullptr);
        if (out.close() != 0)
            throw IoError::fromErrno(QStringLiteral("Cannot write file \"%1\"").arg(staged), errno);
        items.push_back({staged, root + u'/' + name});
    }

    // Everything arrived intact: only now replace the targets.
    for (const StagedItem& item : items) {
        if (::rename(QFile::encodeName(item.staged).constData(),
                     QFile::encodeName(item.target).constData()) != 0)
            throw IoError::fromErrno(QStringLiteral("Cannot create file \"%1\"").arg(item.target), errno);
    }
}

} // namespace

UnpackedFile UnpackSingleItem(const QString& archive, const QString& itemName, qint64 maxBytes,
                              const QString& destination, const std::atomic<bool>* stop) {
    if (itemName.isEmpty() || itemName.contains(u'/') || itemName.contains(u'\\'))
        throw UnpackError(archive, QStringLiteral("\"%1\" is not a plain file name").arg(itemName));
    try {
        ArchiveReader reader(archive);
        const std::optional<ArchiveItemInfo> item = reader.next();
        if (!item)
            throw ArchiveError(QStringLiteral("it holds no item"));
        if (const QString problem = RegularFileProblem(*item); !problem.isEmpty())
            throw ArchiveError(problem);
        if (item->name != itemName)
            throw ArchiveError(QStringLiteral("it holds \"%1\" instead of \"%2\"").arg(item->name, itemName));
        if (item->size && *item->size > maxBytes)
            throw ArchiveError(QStringLiteral("\"%1\" holds %2 bytes, more than %3")
                                   .arg(itemName, QString::number(*item->size), QString::number(maxBytes)));

        // O_EXCL: nothing that is already there is written through or over, a link least of all
        const QByteArray path = QFile::encodeName(destination);
        UniqueFd out(::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (!out.valid())
            throw IoError::fromErrno(QStringLiteral("Cannot create file \"%1\"").arg(destination), errno);
        TempFileGuard guard(path);
        const UnpackedFile written = CopyContent(reader, out.get(), destination, maxBytes, stop);
        if (reader.next())
            throw ArchiveError(QStringLiteral("it holds more than one item"));
        if (out.close() != 0)
            throw IoError::fromErrno(QStringLiteral("Cannot write file \"%1\"").arg(destination), errno);
        guard.keep();
        return written;
    } catch (const ArchiveError& error) {
        throw UnpackError(archive, error.message());
    }
}

void Unpack7z(const QString& archivePath, const QString& targetDir) {
    const QString root = QDir(targetDir).canonicalPath();
    if (root.isEmpty())
        throw UnpackError(archivePath, QStringLiteral("the folder \"%1\" does not exist").arg(targetDir));
    try {
        UnpackAllItems(archivePath, root);
    } catch (const ArchiveError& error) {
        throw UnpackError(archivePath, error.message());
    }
}

} // namespace orvane
