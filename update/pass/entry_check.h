#pragma once

#include "update/manifest/manifest.h"
#include "update/pass/pass_context.h"

#include <cstddef>
#include <functional>
#include <vector>

namespace orvane {

// Called with an entry's index from inside the catch block of the exception that failed it.
using EntryFailure = std::function<void(std::size_t index)>;

// Compares every usable entry's file with its checksum, in order, while the next entries' files are read
// and hashed on other threads; the detail line and the total gauge count the files. An entry that cannot
// be used, is reserved for the launcher, or (with the build's keys) lacks its signed hashes goes to
// `fail`. A file found current loses what a killed run may have left beside it. Returns the indices of
// the entries whose file differs; stops early on a stop request.
std::vector<std::size_t> CheckEntries(const PassContext& context, const std::vector<FileEntry>& entries,
                                      const EntryFailure& fail);

// The entry's file in the game folder, found whatever its letter case.
QString LocalFileOf(const PassContext& context, const FileEntry& entry);

} // namespace orvane
