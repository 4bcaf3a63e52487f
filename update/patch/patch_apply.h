#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace orvane {

// The largest window a patch may ask for: 2 GiB, zstd's own limit. The sources and the result are
// mapped, never read into memory, so the window costs address space, not memory.
constexpr int MaxPatchWindowLog = 31;

// Rebuilds a file from its previous version `source` and a zstd patch made against it (one frame whose
// prefix is the previous version, as `zstd --patch-from` and the publisher make them) into `output`,
// which is created new (an existing file or link there is an error, never followed) and holds exactly
// `expectedSize` bytes when this returns. The patch must name that size, and its frame checksum, when
// it has one, must hold. Both inputs and the output are mapped: memory stays small whatever the sizes.
// Raises Error saying why when the patch is damaged, names another size, needs a larger window, or the
// result cannot be written (then `output` is gone). Returns the result's SHA-256 in hex, hashed as it
// was written: whether the result is the wanted version is the caller's check. The result is not
// flushed to the disk here; it is put in place by a rename, as an unpacked file is.
QByteArray ApplyPatch(const QString& source, const QString& patch, const QString& output,
                      qint64 expectedSize);

} // namespace orvane
