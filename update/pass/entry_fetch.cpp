#include "update/pass/entry_fetch.h"

#include "update/install/entry_update.h"
#include "update/manifest/object_path.h"
#include "update/net/resume_record.h"
#include "update/net/transfers.h"
#include "update/patch/patch_entry.h"
#include "update/report/pass_gauges.h"
#include "update/report/pass_reporter.h"
#include "util/errors.h"

#include <QFile>
#include <QFileInfo>

#include <utility>

namespace orvane {

qint64 EntryWork::downloadBytes() const {
    return patch ? patch->size : entry->hashes ? entry->hashes->archiveSize : entry->size;
}

qint64 EntryWork::writeBytes() const {
    if (entry->hashes && entry->hashes->fileSize)
        return *entry->hashes->fileSize;
    return entry->hashes ? entry->hashes->archiveSize : entry->size;
}

std::vector<EntryWork> PlanEntryWork(const PassContext& context, const Manifest& manifest,
                                     const std::vector<FileEntry>& entries,
                                     const std::vector<std::size_t>& differ) {
    std::vector<EntryWork> work;
    work.reserve(differ.size());
    const auto turn = std::make_shared<StreamingTurn>();
    for (const std::size_t index : differ) {
        if (context.stop.load())
            break;
        EntryWork item;
        item.index = index;
        item.entry = &entries[index];
        item.archive = ArchiveSourcePath(manifest.release, *item.entry);
        if (const std::vector<PatchEntry> patches = manifest.patchesFor(item.entry->key()); !patches.empty())
            item.patch =
                PatchForLocalFile(*item.entry, patches, LocalFileOf(context, *item.entry), context.stop);
        if (!item.patch && item.entry->hashes)
            item.digest = std::make_unique<DownloadDigest>(item.entry->hashes->archiveSize);
        // the signed size bounds what the stream may unpack to before its headers arrive
        if (!item.patch && item.entry->hashes && item.entry->hashes->fileSize &&
            *item.entry->hashes->fileSize >= StreamingUnpackFrom)
            item.streaming = std::make_unique<StreamingUnpack>(
                StreamingLimits{.maxBytes = *item.entry->hashes->fileSize}, context.stop, turn);
        work.push_back(std::move(item));
    }
    return work;
}

namespace {

// Finishes a streaming on every way out of its entry's installation; a second finish() does nothing.
struct StreamingDone {
    StreamingUnpack* streaming;
    ~StreamingDone() {
        if (streaming)
            streaming->finish();
    }
};

// The transfers of one pass's entries and the installation of each, in order.
class EntryInstaller final {
    Q_DISABLE_COPY_MOVE(EntryInstaller)

public:
    EntryInstaller(const PassContext& context, const QStringList& bases, FetchTally& tally)
        : context_(context), bases_(bases), tally_(tally) {}

    // What the transfer thread fetches: for each entry, in order, its patch or its archive.
    std::vector<TransferRequest> requests(const std::vector<EntryWork>& work) const {
        std::vector<TransferRequest> requests;
        requests.reserve(work.size());
        for (const EntryWork& item : work)
            requests.push_back(request(item));
        return requests;
    }

    // Takes request `k`, the patch or archive of `item`, and puts its file in place. False on a stop;
    // raises with the reason when the entry cannot be brought up to date.
    bool install(const EntryWork& item, TransferQueue& transfers, std::size_t k) const {
        context_.reporter.status(item.entry->fileName() + QStringLiteral(" ..."), false);
        // an entry that ends without its streamed file (a failed transfer, a stop) ends its threads and
        // removes that file now, not at the pass's end
        const StreamingDone streamingDone{item.streaming.get()};
        return item.patch ? fromPatch(*item.entry, *item.patch, item.archive, transfers, k)
                          : fromArchive(item, transfers, k, item.digest.get(), item.streaming.get());
    }

    // An entry failed in a way a release published during the pass explains.
    bool releaseMayHaveMoved() const { return moved_; }

private:
    TransferRequest request(const EntryWork& item) const {
        const FileEntry& entry = *item.entry;
        const QString gameDir = context_.config.gameDir;
        if (item.patch)
            return {
                item.patch->path,
                [&entry, gameDir] { return PrepareEntryFiles(entry, gameDir).target + PatchDownloadSuffix; },
                item.patch->size, item.patch->size};
        StreamingUnpack* const streaming = item.streaming.get();
        TransferRequest request{item.archive,
                                [&entry, gameDir, streaming] {
                                    const EntryFiles files = PrepareEntryFiles(entry, gameDir);
                                    if (streaming)
                                        streaming->begin(files.staged());
                                    return files.archive;
                                },
                                ArchiveLimit(entry), entry.size};
        DownloadDigest* const digest = item.digest.get();
        if (digest || streaming)
            request.chunk = [digest, streaming](qint64 offset, const char* data, qsizetype length) {
                if (digest)
                    digest->piece(offset, data, length);
                if (streaming)
                    streaming->piece(offset, data, length);
            };
        return request;
    }

    // A patch that cannot be had, or that does not give the signed file, leaves the old file as it was,
    // and the entry's archive is fetched instead.
    bool fromPatch(const FileEntry& entry, const PatchEntry& patch, const QString& archive,
                   TransferQueue& transfers, std::size_t k) const {
        const TransferOutcome outcome = transfers.take(k);
        context_.record(outcome);
        if (context_.stop.load())
            return false;
        const EntryFiles files = PrepareEntryFiles(entry, context_.config.gameDir);
        if (outcome.complete()) {
            try {
                if (!InstallFromPatch(entry, patch, files.target, outcome.destination, context_.stop))
                    return false;
                context_.log(
                    QStringLiteral("%1 %2: rebuilt from patch %3").arg(entry.key(), entry.path, patch.path));
                ++tally_.rebuiltFromPatches;
                tally_.writtenBytes += QFileInfo(files.target).size();
                return true;
            } catch (const Error& error) {
                if (FaultOf(error) == InstallFault::Local)
                    throw;
                context_.log(QStringLiteral("%1 %2: patch %3 refused: %4; the archive instead")
                                 .arg(entry.key(), entry.path, patch.path, error.message()));
            }
        } else {
            context_.log(QStringLiteral("%1 %2: patch %3 not fetched: %4; the archive instead")
                             .arg(entry.key(), entry.path, patch.path, CauseOf(outcome)));
        }
        for (const QString& working :
             {files.target + PatchDownloadSuffix, ResumeRecordPath(files.target + PatchDownloadSuffix)})
            QFile::remove(working);
        qint64 received = 0;
        if (!archiveAlone(entry, archive, received))
            return false;
        context_.log(QStringLiteral("%1 %2: the archive instead of patch %3 cost %4 bytes (the patch: %5)")
                         .arg(entry.key(), entry.path, patch.path)
                         .arg(received)
                         .arg(patch.size));
        return true;
    }

    // The entry's archive on its own, fetched as the pass's archives are.
    // `received`: the bytes its transfer took, every attempt's.
    bool archiveAlone(const FileEntry& entry, const QString& archive, qint64& received) const {
        DownloadProgress progress(context_.reporter, entry.size);
        std::vector<TransferRequest> requests;
        const EntryWork alone{0, &entry, std::nullopt, nullptr, archive, nullptr};
        requests.push_back(request(alone));
        TransferQueue transfers(std::move(requests),
                                MirrorList(bases_, context_.config.transfers.serverHealth),
                                context_.config.transfers, context_.config.userAgent, context_.stop,
                                [&progress](qint64 bytes) { progress.add(bytes); });
        return fromArchive(alone, transfers, 0, nullptr, nullptr, &received);
    }

    // An archive that does not give the entry's file is fetched again from another mirror while one is
    // left.
    // `streaming`, when given, unpacked the first transfer of it as it arrived.
    bool fromArchive(const EntryWork& item, TransferQueue& transfers, std::size_t k, DownloadDigest* digest,
                     StreamingUnpack* streaming, qint64* received = nullptr) const {
        const FileEntry& entry = *item.entry;
        const bool legacy = item.archive == entry.archivePath();
        // a legacy archive that did not match may have been replaced by a release: when no other
        // mirror brings a good one, that is what the entry fails with, however the others failed
        QString mismatch;
        for (;;) {
            const TransferOutcome outcome = transfers.take(k);
            context_.record(outcome);
            for (const TransferAttempt& attempt : outcome.attempts)
                if (received)
                    *received += attempt.bytes;
            if (context_.stop.load())
                return false; // a partial download stays to be continued; nothing is unpacked
            if (outcome.error)
                std::rethrow_exception(outcome.error);
            if (!outcome.complete()) {
                if (legacy && !outcome.attempts.empty() &&
                    (outcome.attempts.back().httpStatus == 404 || outcome.attempts.back().httpStatus == 410))
                    moved_ = true;
                if (!mismatch.isEmpty()) {
                    moved_ = true;
                    throw Error(mismatch);
                }
                throw Error(CauseOf(outcome));
            }
            try {
                const EntryInstall how =
                    InstallEntry(entry, EntryFilesOfArchive(outcome.destination), context_.hashesRequired(),
                                 context_.stop, digest, std::exchange(streaming, nullptr));
                if (how.streamed)
                    context_.log(
                        QStringLiteral("%1 %2: unpacked while it arrived").arg(entry.key(), entry.path));
                else if (!how.notStreamedBecause.isEmpty())
                    context_.log(QStringLiteral("%1 %2: unpacked after its download: %3")
                                     .arg(entry.key(), entry.path, how.notStreamedBecause));
                tally_.writtenBytes += QFileInfo(LocalFileOf(context_, entry)).size();
                return true;
            } catch (const Error& error) {
                if (FaultOf(error) == InstallFault::Local || context_.stop.load())
                    throw;
                if (!transfers.again(k, outcome.mirror)) {
                    moved_ = moved_ || legacy;
                    throw;
                }
                if (legacy)
                    mismatch = error.message();
                context_.log(QStringLiteral("%1 %2: %3; fetched again from another mirror")
                                 .arg(entry.key(), entry.path, error.message()));
            }
        }
    }

    const PassContext& context_;
    const QStringList& bases_;
    FetchTally& tally_;
    mutable bool moved_ = false; // the pass's thread alone
};

} // namespace

bool FetchAndInstall(const PassContext& context, const QStringList& bases, std::vector<EntryWork>& work,
                     const EntryFailure& fail, FetchTally& tally) {
    qint64 downloadBytes = 0;
    std::vector<PassGauges::Entry> weights;
    for (const EntryWork& item : work) {
        downloadBytes += item.downloadBytes();
        weights.push_back({item.downloadBytes(), item.writeBytes()});
    }
    PassGauges gauges(context.reporter, std::move(weights));
    DownloadProgress progress(context.reporter, downloadBytes, DownloadProgress::Gauge::Leave);
    const EntryInstaller installer(context, bases, tally);
    std::vector<TransferRequest> requests = installer.requests(work);
    for (std::size_t k = 0; k < requests.size(); ++k)
        requests[k].chunk = [k, &gauges, chunk = std::move(requests[k].chunk)](
                                qint64 offset, const char* data, qsizetype length) {
            if (chunk)
                chunk(offset, data, length);
            gauges.received(k, offset + length);
        };
    TransferQueue transfers(std::move(requests), MirrorList(bases, context.config.transfers.serverHealth),
                            context.config.transfers, context.config.userAgent, context.stop,
                            [&progress](qint64 bytes) { progress.add(bytes); });
    for (std::size_t k = 0; k < work.size() && !context.stop.load(); ++k) {
        const EntryWork& item = work[k];
        gauges.begin(k);
        try {
            if (!installer.install(item, transfers, k))
                return false;
            context.log(QStringLiteral("%1 %2: updated").arg(item.entry->key(), item.entry->path));
        } catch (...) {
            if (context.stop.load())
                return false;
            fail(item.index);
        }
        gauges.end(k);
    }
    return installer.releaseMayHaveMoved();
}

} // namespace orvane
