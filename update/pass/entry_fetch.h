#pragma once

#include "update/archive/streaming_unpack.h"
#include "update/manifest/manifest.h"
#include "update/pass/entry_check.h"
#include "update/pass/pass_context.h"
#include "update/verify/archive_hashes.h"

#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace orvane {

// One entry whose file differs from the list, and how it is brought up to date.
struct EntryWork {
    std::size_t index = 0;            // among the pass's entries
    const FileEntry* entry = nullptr; // the pass's, which outlive the work
    std::optional<PatchEntry> patch;  // rebuilds the file from the version on disk, instead of the archive
    std::unique_ptr<DownloadDigest> digest; // hashes a signed archive on the transfer thread as it arrives
    QString archive; // the archive's path in the update folder: its immutable object, else "<path>.7z"
    // unpacks a large archive into the staged file while it arrives, on threads of its own
    std::unique_ptr<StreamingUnpack> streaming = {};

    // What its transfer brings: the patch, else the archive (its signed size, else the size field).
    qint64 downloadBytes() const;
    // What it writes: the file's signed size ([sizes]), else its archive's size, since the 7z header
    // declares the real one only once the archive is here.
    qint64 writeBytes() const;
};

// Files of this signed size and more are unpacked while their archive arrives.
inline constexpr qint64 StreamingUnpackFrom = qint64(4) << 20;

// The work for the entries at `differ`: for each, the patch that rebuilds it from the version on disk
// when the manifest has one (only files with patches are hashed for it), else its archive, which for a
// file of StreamingUnpackFrom signed bytes or more is unpacked as it arrives.
std::vector<EntryWork> PlanEntryWork(const PassContext& context, const Manifest& manifest,
                                     const std::vector<FileEntry>& entries,
                                     const std::vector<std::size_t>& differ);

// What the fetch step did to the game folder, for the pass's end line.
struct FetchTally {
    qint64 writtenBytes = 0; // of the files put in place
    int rebuiltFromPatches = 0;
};

// Fetches every entry's patch or archive on the transfer thread from `bases` (several at once, ahead of
// the installation) and puts each file in place here, in manifest order; a refused patch falls back to
// the archive, an archive that does not give the file is fetched again from another mirror. The file
// gauge runs over the current entry's download, the total gauge over every entry's download and write. An
// entry that cannot be brought up to date goes to `fail`; a stop request ends the work where it is. True
// when an entry failed because its legacy archive was gone (404, 410) or did not match the list: a
// release published since the list was read may have replaced it. Each file put in place is added to
// `tally`.
bool FetchAndInstall(const PassContext& context, const QStringList& bases, std::vector<EntryWork>& work,
                     const EntryFailure& fail, FetchTally& tally);

} // namespace orvane
