#pragma once

#include "update/pass/entry_fetch.h"
#include "update/pass/pass_context.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <exception>
#include <optional>
#include <vector>

namespace orvane {

// What a pass's entries need on the game folder's disk at most at once, and what that disk has.
struct DiskRoom {
    qint64 needed = 0;    // bytes
    qint64 available = 0; // bytes the file system gives an unprivileged writer
    QString mountPoint;   // where that file system is mounted, for the player's message
    QStringList lines;    // per entry, for the log: what it downloads, writes and keeps

    bool fits() const { return needed <= available; }
};

// The estimate of what the work downloads, writes and keeps, against the free room of the disk holding
// `gameDir`. An entry brings its patch or archive (downloadBytes) and stages the file beside its place;
// the file's size is its signed [sizes] value when there is one, else the archive's size (a 7z header
// declares the real one only once the archive is here). Archives arrive at most TransferAheadLimit ahead
// of the one being installed; each installed file then keeps the difference from the file it replaced.
// The peak over the entries, in order, is what must be free before the first byte.
DiskRoom MeasureDiskRoom(const std::vector<EntryWork>& work, const QString& gameDir,
                         const std::vector<qint64>& oldSizes);

// The sizes of the entries' files as they are now (0 for a missing one), in the order of `work`.
std::vector<qint64> CurrentFileSizes(const PassContext& context, const std::vector<EntryWork>& work);

// "Needs 3.2 GB free on /games, 1.1 GB available"
QString NoRoomText(const DiskRoom& room);

// A write the system refused because the disk is full (ENOSPC, or EDQUOT: the player's quota).
bool IsDiskFull(const std::exception_ptr& error);

} // namespace orvane
