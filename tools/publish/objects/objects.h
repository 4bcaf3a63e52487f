#pragma once

#include <QByteArray>
#include <QString>

namespace orvane::publish {

// The folder of the update folder that holds immutable objects, as [release] objects names it.
extern const QString ObjectsFolder;

// Puts a copy of `source` (`size` bytes) at `outDir` + `objectPath`, where nothing may replace it once
// written: caches keep an object for good. An object already there with that size is kept (its name is
// its SHA-256, so it holds those bytes); a shorter or longer one, left by a broken copy, is replaced. A
// hard link where the file system allows it, else a copy under a temporary name renamed in once
// complete. Raises IoError when it cannot be written.
void PutObject(const QString& outDir, const QString& objectPath, const QString& source, qint64 size);

// The same for an object made in memory (a patch).
void PutObjectBytes(const QString& outDir, const QString& objectPath, const QByteArray& bytes);

} // namespace orvane::publish
