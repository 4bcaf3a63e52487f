/*
 * Works out how much free disk space a list of entries needs at its worst moment, and words a
 * shortage for the player. CurrentFileSizes supplies the sizes that MeasureDiskRoom subtracts for
 * replaced files, so both must be given the same work in the same order. NoRoomText turns the
 * resulting DiskRoom into text, while IsDiskFull classifies an error after a write has already
 * failed.
 */
#include "update/pass/disk_room.h"

#include "update/net/transfers.h"
#include "update/pass/entry_check.h"
#include "util/errors.h"
#include "util/file_ops.h"
#include "util/text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <limits>

namespace orvane {

namespace {

qint64 AvailableBytes(const QString& folder) {
    try {
        return FreeBytes(folder);
    } catch (const IoError&) {
        return std::numeric_limits<qint64>::max(); // cannot tell: the writes will say
    }
}

} // namespace

DiskRoom MeasureDiskRoom(const std::vector<EntryWork>& work, const QString& gameDir,
                         const std::vector<qint64>& oldSizes) {
    DiskRoom room;
    room.mountPoint = VolumeRootOf(gameDir);
    room.available = AvailableBytes(gameDir);
    // downloads from entry k on: those the queue may hold at once while entry k is installed
    std::vector<qint64> downloadsFrom(work.size() + 1, 0);
    // Sums from the back, so downloadsFrom[k] covers entry k and all after it; the extra last slot
    // stays 0.
    for (std::size_t k = work.size(); k-- > 0;)
        downloadsFrom[k] = downloadsFrom[k + 1] + work[k].downloadBytes();
    qint64 kept = 0; // what the files installed so far added to the disk
    for (std::size_t k = 0; k < work.size(); ++k) {
        const EntryWork& item = work[k];
        const qint64 download = item.downloadBytes();
        const qint64 staged = item.writeBytes();
        // With three entries that each download 200 MiB, write 500 and replace 450, entry 0 counts
        // min(600, 200 + 256) = 456 and needs 956; entry 1 needs 50 + 400 + 500 = 950, so the peak
        // stays 956.
        const qint64 arrived = std::min(downloadsFrom[k], download + TransferAheadLimit);
        room.needed = std::max(room.needed, kept + arrived + staged);
        const qint64 old = k < oldSizes.size() ? oldSizes[k] : 0;
        // Goes negative when the new files are smaller, which lowers what later entries need but
        // not the peak already found.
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

namespace {

bool IsQuotaExceeded([[maybe_unused]] int errorNumber) {
#ifdef EDQUOT
    return errorNumber == EDQUOT;
#else
    return false; // Windows reports a quota as a full disk (ENOSPC)
#endif
}

} // namespace

bool IsDiskFull(const std::exception_ptr& error) {
    // std::rethrow_exception must not be given a null pointer.
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const IoError& io) {
        return io.errorNumber() == ENOSPC || IsQuotaExceeded(io.errorNumber());
    } catch (...) {
        return false;
    }
}

} // namespace orvane
