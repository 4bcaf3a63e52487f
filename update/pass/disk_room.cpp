#include "update/pass/disk_room.h"

#include "update/net/transfers.h"
#include "update/pass/entry_check.h"
#include "util/errors.h"
#include "util/text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace orvane {

namespace {

// The top folder of the file system holding `path`: the last parent on the same device.
QString MountPointOf(const QString& path) {
    QString current = QFileInfo(path).absoluteFilePath();
    struct stat here {};
    if (::stat(QFile::encodeName(current).constData(), &here) != 0)
        return current;
    for (;;) {
        const QString parent = QFileInfo(current).absolutePath();
        struct stat above {};
        if (parent == current || ::stat(QFile::encodeName(parent).constData(), &above) != 0 ||
            above.st_dev != here.st_dev)
            return current;
        current = parent;
    }
}

qint64 AvailableBytes(const QString& folder) {
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(folder).constData(), &info) != 0)
        return std::numeric_limits<qint64>::max(); // cannot tell: the writes will say
    const unsigned long long bytes = static_cast<unsigned long long>(info.f_bavail) * info.f_frsize;
    return bytes > static_cast<unsigned long long>(std::numeric_limits<qint64>::max())
               ? std::numeric_limits<qint64>::max()
               : qint64(bytes);
}

} // namespace

DiskRoom MeasureDiskRoom(const std::vector<EntryWork>& work, const QString& gameDir,
                         const std::vector<qint64>& oldSizes) {
    DiskRoom room;
    room.mountPoint = MountPointOf(gameDir);
    room.available = AvailableBytes(gameDir);
    // downloads from entry k on: those the queue may hold at once while entry k is installed
    std::vector<qint64> downloadsFrom(work.size() + 1, 0);
    for (std::size_t k = work.size(); k-- > 0;)
        downloadsFrom[k] = downloadsFrom[k + 1] + work[k].downloadBytes();
    qint64 kept = 0; // what the files installed so far added to the disk
    for (std::size_t k = 0; k < work.size(); ++k) {
        const EntryWork& item = work[k];
        const qint64 download = item.downloadBytes();
        const qint64 staged = item.writeBytes();
        const qint64 arrived = std::min(downloadsFrom[k], download + TransferAheadLimit);
        room.needed = std::max(room.needed, kept + arrived + staged);
        const qint64 old = k < oldSizes.size() ? oldSizes[k] : 0;
        kept += staged - old;
        room.lines.append(QStringLiteral("%1 %2: downloads %3, writes %4, replaces %5 bytes")
                              .arg(item.entry->key(), item.entry->path)
                              .arg(download)
                              .arg(staged)
                              .arg(old));
    }
    return room;
}

std::vector<qint64> CurrentFileSizes(const PassContext& context, const std::vector<EntryWork>& work) {
    std::vector<qint64> sizes;
    sizes.reserve(work.size());
    for (const EntryWork& item : work) {
        const QFileInfo file(LocalFileOf(context, *item.entry));
        sizes.push_back(file.isFile() ? file.size() : 0);
    }
    return sizes;
}

QString NoRoomText(const DiskRoom& room) {
    return QCoreApplication::translate("UpdateSession", "Needs %1 free on %2, %3 available")
        .arg(FormatBytes(room.needed), QDir::toNativeSeparators(room.mountPoint),
             FormatBytes(std::max<qint64>(room.available, 0)));
}

bool IsDiskFull(const std::exception_ptr& error) {
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const IoError& io) {
        return io.errorNumber() == ENOSPC || io.errorNumber() == EDQUOT;
    } catch (...) {
        return false;
    }
}

} // namespace orvane
