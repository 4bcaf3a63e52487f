/*
 * Finds the entries whose local file does not match the checksum they carry. CheckEntries gives
 * ChecksumsAhead a callback that maps an index to a local path, then walks the entries in order
 * and collects each result, so hashing runs ahead while progress and failures are reported from
 * the calling thread. An exception concerns one entry: it goes to the caller's callback and the
 * loop moves on.
 */
#include "update/pass/entry_check.h"

#include "update/install/entry_update.h"
#include "update/pass/folder_listings.h"
#include "update/report/pass_reporter.h"
#include "update/verify/archive_hashes.h"
#include "update/verify/checksums_ahead.h"
#include "util/errors.h"
#include "util/paths.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocale>

namespace orvane {

QString LocalFileOf(const PassContext& context, const FileEntry& entry) {
    return FindCaseInsensitive(JoinPath(context.config.gameDir, entry.path));
}

std::vector<std::size_t> CheckEntries(const PassContext& context, const std::vector<FileEntry>& entries,
                                      const EntryFailure& fail) {
    std::vector<std::size_t> differ;
    const FolderListings folders(context.config.gameDir, entries);
    // Declared after folders because its callback reads them: it is destroyed first, while they
    // still exist.
    ChecksumsAhead ahead(
        qsizetype(entries.size()),
        [&](qsizetype index) {
            const FileEntry& entry = entries[std::size_t(index)];
            return entry.usable() ? folders.localFile(entry.path) : QString();
        },
        &context.stop);
    const qlonglong count = qlonglong(entries.size());
    QElapsedTimer sinceDetail;
    for (std::size_t i = 0; i < entries.size() && !context.stop.load(); ++i) {
        const FileEntry& entry = entries[i];
        // Reports the first and the last entry, and between them at most once per 100 ms: three
        // files checked within that time show only 1 and 3.
        if (!sinceDetail.isValid() || sinceDetail.elapsed() >= 100 || qlonglong(i + 1) == count) {
            context.reporter.detail(
                QCoreApplication::translate("UpdateSession", "Checking %1 of %2 files")
                    .arg(QLocale::c().toString(qlonglong(i + 1)), QLocale::c().toString(count)),
                false);
            context.reporter.totalProgress(qint64(i + 1), count);
            sinceDetail.start();
        }
        try {
            if (!entry.usable())
                throw Error(entry.problem);
            if (const QString reserved = ReservedPathProblem(entry.path, context.config.launcherName);
                !reserved.isEmpty())
                throw Error(reserved);
            const ChecksumsAhead::Checked checked = ahead.Checksum(qsizetype(i));
            if (checked.text == entry.crc) {
                // a run killed after putting the file in place left them
                folders.removeWorkingFiles(checked.file);
            } else {
                // an entry the signed rules refuse is never asked for
                RequireHashes(entry.hashes, entry.hashesProblem, context.hashesRequired());
                differ.push_back(i);
            }
        } catch (...) {
            // An exception raised once a stop is requested says nothing reliable about the entry,
            // so it is not reported as failed.
            if (context.stop.load())
                break;
            fail(i);
        }
    }
    // After a stop this holds only the differing entries reached so far.
    return differ;
}

} // namespace orvane
