#pragma once

#include "util/temp_file.h"
#include "util/unique_fd.h"

#include <QString>

#include <sys/stat.h>

namespace orvane::publish {

// The file being packed, opened for reading once, with what fstat says of it. Raises IoError.
UniqueFd OpenPackingSource(const QString& source, struct stat& info);

// The archive's "<destination>.part", made new (an old one is cut), written before it is renamed over
// the destination. Raises IoError.
UniqueFd CreatePackingPart(const QString& part);

// Makes the part durable and puts it in place of the destination. Raises IoError.
void FinishPackingPart(UniqueFd& out, TempFileGuard& guard, const QString& part, const QString& destination);

// Makes everything written to the file system that holds `folder` durable at once (syncfs): one call
// for a build's thousands of archives instead of one fsync each. Raises IoError.
void SyncFileSystemOf(const QString& folder);

} // namespace orvane::publish
