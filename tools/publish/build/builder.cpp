#include "tools/publish/build/builder.h"

#include "tools/publish/build/planner.h"
#include "tools/publish/build/rules.h"
#include "tools/publish/build/scan_state.h"
#include "tools/publish/grace/grace.h"
#include "tools/publish/job/build_progress.h"
#include "tools/publish/job/parallel.h"
#include "tools/publish/objects/objects.h"
#include "tools/publish/pack/packer_pool.h"
#include "tools/publish/pack/packing_files.h"
#include "tools/publish/pack/sevenzip.h"
#include "tools/publish/pack/sevenzip_command.h"
#include "tools/publish/patches/patch_history.h"
#include "tools/publish/sign/signing.h"
#include "update/crypto/crc.h"
#include "update/crypto/sha256.h"
#include "update/manifest/manifest.h"
#include "util/errors.h"
#include "util/temp_file.h"
#include "util/text.h"
#include "util/unique_fd.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QSaveFile>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <thread>

namespace orvane::publish {

namespace {

const QString ManifestName = QString::fromLatin1(Manifest::FileName);

// Below this size the linked library packs a file in less processor time than starting 7zz takes
// (measured at level 5: both about 35 ms for 96 KiB).
constexpr qint64 CommandMinSize = 128 << 10;

struct PreviousEntry {
    QString crc;
    qint64 fileSize = 0;
    std::optional<SignedHashes> hashes;
};

// Lists written before [sizes] existed (and by hand) mostly carry the file's size in the size field: a
// guess that only decides whether the file's CRC-32 is read to find it unchanged.
template <typename Entry> PreviousEntry PreviousOf(const Entry& entry) {
    return {entry.crc, entry.hashes && entry.hashes->fileSize ? *entry.hashes->fileSize : entry.size,
            entry.hashes};
}

// The CRC-32 and SHA-256 of a file, read once.
struct FileDigest {
    QString crc;
    QByteArray sha256;
};

FileDigest DigestOf(const QString& path) {
    const QString what = QCoreApplication::translate("Builder", "Cannot read %1").arg(path);
    const UniqueFd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        throw IoError::fromErrno(what, errno);
    Sha256 sha;
    std::uint32_t crc = 0xFFFFFFFFu;
    std::vector<char> block(std::size_t(1) << 20);
    while (const std::size_t got = ReadSome(fd.get(), block.data(), block.size(), what)) {
        crc = UpdateCRC32(crc, block.data(), got);
        sha.add(QByteArrayView(block.data(), qsizetype(got)));
    }
    return {CrcText(~crc), sha.finishHex()};
}

// What the previous build published, keyed by manifest path (and the self name): the entries the
// launcher can use, read as it reads them.
struct PreviousManifest {
    QHash<QString, PreviousEntry> entries;
    QStringList archives;
    QString selfName;
    PreviousEntry self;
    std::vector<RemovedEntry> removed; // its [removed] entries the launcher can use
    std::optional<qint64> serial;
    QHash<QString, std::vector<PatchEntry>> patches; // its usable patches, by the path of their entry
    QSet<QString> named;                             // every file of the update folder it names
};

PreviousManifest ReadPrevious(const QString& outDir) {
    PreviousManifest previous;
    QFile file(outDir + ManifestName);
    if (!file.exists())
        return previous;
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QCoreApplication::translate("Builder", "Cannot read %1: %2")
                        .arg(file.fileName(), file.errorString()));
    const Manifest manifest = Manifest::parse(file.readAll());
    for (const FileEntry& entry : manifest.files) {
        if (!entry.usable())
            continue;
        previous.entries.insert(entry.path, PreviousOf(entry));
        previous.archives.append(entry.archivePath());
    }
    if (manifest.self && manifest.self->usable()) {
        previous.selfName = manifest.self->name;
        previous.self = PreviousOf(*manifest.self);
        previous.archives.append(manifest.self->archivePath());
    }
    std::copy_if(manifest.removed.begin(), manifest.removed.end(), std::back_inserter(previous.removed),
                 [](const RemovedEntry& entry) { return entry.usable(); });
    previous.serial = manifest.release.serial;
    previous.named = NamedPaths(manifest);
    for (const FileEntry& entry : manifest.files) {
        if (entry.usable())
            previous.patches.insert(entry.path, manifest.patchesFor(entry.key()));
    }
    return previous;
}

// The [removed] section: every file published before and not now, with the CRC-32 of its last
// published version. Entries carried over from earlier builds stay, so players who skipped a release
// lose the file too; a file published again leaves the list.
std::vector<RemovedEntry> WithdrawnEntries(const PreviousManifest& previous,
                                           const std::vector<PlannedFile>& files) {
    QSet<QString> published;
    for (const PlannedFile& file : files)
        published.insert(file.manifestPath.toLower());
    QMap<QString, RemovedEntry> withdrawn; // by lower-case path, so the list comes out sorted
    const auto add = [&](const QString& path, const QString& crc) {
        const QString key = path.toLower();
        if (published.contains(key) || !WithdrawalProblem(path, previous.selfName).isEmpty())
            return;
        RemovedEntry entry;
        entry.path = path;
        entry.crc = crc;
        withdrawn.insert(key, entry);
    };
    for (const RemovedEntry& entry : previous.removed)
        add(entry.path, entry.crc);
    // the version published last counts over an older one
    for (auto it = previous.entries.constBegin(); it != previous.entries.constEnd(); ++it)
        add(it.key(), it.value().crc);
    return {withdrawn.begin(), withdrawn.end()};
}

// What the manifest says of one file: its archive's CRC-32 of the item, and the signed hashes.
struct Published {
    QString crc;
    SignedHashes hashes;
};

Manifest NewManifest(const std::vector<PlannedFile>& files, const std::vector<Published>& published,
                     const PlannedFile* self, const Published& selfPublished,
                     std::vector<RemovedEntry> removed, const BuildOptions& options) {
    Manifest manifest;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const PlannedFile& file = files[i];
        FileEntry entry;
        entry.path = file.manifestPath;
        entry.crc = published[i].crc;
        entry.hashes = published[i].hashes;
        entry.size = options.fileSizeField ? file.size : published[i].hashes.archiveSize;
        entry.list = file.startup ? EntryList::Startup : EntryList::FullCheck;
        manifest.files.push_back(std::move(entry));
    }
    if (self != nullptr) {
        SelfEntry entry;
        entry.name = self->manifestPath;
        entry.crc = selfPublished.crc;
        entry.hashes = selfPublished.hashes;
        entry.size = options.fileSizeField ? self->size : selfPublished.hashes.archiveSize;
        manifest.self = std::move(entry);
    }
    manifest.removed = std::move(removed);
    if (!options.server.isEmpty())
        manifest.misc.server = options.server;
    manifest.misc.modifyHost = options.modifyHosts ? QStringLiteral("1") : QStringLiteral("0");
    return manifest;
}

// Where an archive packed by this build waits until all are ready.
const QString StagedSuffix = QStringLiteral(".next");

void MakeFolder(const QString& path) {
    std::error_code error;
    std::filesystem::create_directories(QFile::encodeName(path).toStdString(), error);
    if (error)
        throw IoError(QCoreApplication::translate("Builder", "Cannot create the folder %1: %2")
                          .arg(path, QString::fromLocal8Bit(error.message().c_str())));
}

// One file of the build: its plan, and what the manifest will say of it.
struct Work {
    PlannedFile* file;
    Published* published;
};

// The plan's files, then the self entry, largest first, so one big file does not finish alone at the end.
// Among files of one size come the first of each folder, then the second of each, and so on: threads
// side by side then create their archives in different folders instead of queueing for one folder's
// lock (most of the system time of a build of many small files, before).
std::vector<Work> WorkList(std::vector<PlannedFile>& files, std::vector<Published>& published,
                           std::optional<PlannedFile>& self, Published& selfPublished) {
    struct Ranked {
        Work work;
        qsizetype rank; // files of its folder before it
    };
    std::vector<Ranked> ranked;
    QHash<QStringView, qsizetype> perFolder;
    const auto add = [&](PlannedFile& file, Published& out) {
        const QStringView folder =
            QStringView(file.archive).left(std::max<qsizetype>(file.archive.lastIndexOf(u'/'), 0));
        ranked.push_back({{&file, &out}, perFolder[folder]++});
    };
    for (std::size_t i = 0; i < files.size(); ++i)
        add(files[i], published[i]);
    if (self)
        add(*self, selfPublished);
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        return a.work.file->size != b.work.file->size ? a.work.file->size > b.work.file->size
                                                      : a.rank < b.rank;
    });
    std::vector<Work> work;
    work.reserve(ranked.size());
    for (const Ranked& r : ranked)
        work.push_back(r.work);
    return work;
}

// The 7zz command the build packs with, when the options and the PATH allow it.
std::optional<SevenZipCommand> PackCommand(const BuildOptions& options, unsigned cores, unsigned threads) {
    if (options.packer == Packer::Builtin)
        return std::nullopt;
    const QString program = FindSevenZipCommand();
    if (!program.isEmpty())
        // 7zz's LZMA2 encoder keeps about one and a half cores busy with two threads; two of them
        // side by side fill two cores
        return SevenZipCommand{program, int(std::max(2u, (cores + threads - 1) / threads))};
    if (options.packer == Packer::SevenZip)
        throw Error(QCoreApplication::translate("Builder", "The 7zz command is not on the PATH"));
    return std::nullopt;
}

// The packing of the work list, shared by its threads.
class WorkPacker {
public:
    WorkPacker(const BuildOptions& options, const QString& outDir, const PreviousManifest& previous,
               const std::optional<ScanState>& scanned, BuildProgress* progress, qint64 total)
        : options_(options), outDir_(outDir), previous_(previous), scanned_(scanned), progress_(progress),
          total_(total), packers_(options.level) {}
    Q_DISABLE_COPY_MOVE(WorkPacker)

    // Packs every file of `work` that the previous build did not already pack; the archives packed this
    // time wait beside their place (one per work item, empty where the archive stands as it was).
    std::vector<std::unique_ptr<TempFileGuard>> packAll(const std::vector<Work>& work, unsigned threads,
                                                        const std::optional<SevenZipCommand>& command) {
        std::vector<std::unique_ptr<TempFileGuard>> staged(work.size());
        RunParallel(work.size(), threads, "publish-pack", [&](std::size_t i) {
            checkStop();
            if (!keepUnchanged(*work[i].file, *work[i].published))
                staged[i] = pack(*work[i].file, *work[i].published, command);
        });
        checkStop();
        if (progress_ != nullptr)
            progress_->finish();
        return staged;
    }

private:
    void checkStop() const {
        if (options_.stop != nullptr && options_.stop->load())
            throw StoppedError(handled_.load(), total_);
    }

    const PreviousEntry* previousVersion(const PlannedFile& file) const {
        if (file.isSelf && previous_.selfName == file.manifestPath)
            return &previous_.self;
        if (!file.isSelf && previous_.entries.contains(file.manifestPath))
            return &*previous_.entries.constFind(file.manifestPath);
        return nullptr;
    }

    // Whether the scan record saw the file with this size and time when `crc` was published for it.
    bool recordedUnchanged(const PlannedFile& file, const QString& crc) const {
        if (options_.checksum || !scanned_ || file.isSelf || file.modifiedNs < 0)
            return false;
        const auto seen = scanned_->files.constFind(file.relative);
        return seen != scanned_->files.constEnd() && *seen == ScannedFile{file.size, file.modifiedNs, crc};
    }

    // True when the archive of the previous build holds the file as it is; `out` then says so.
    bool keepUnchanged(const PlannedFile& file, Published& out) {
        const QString archive = outDir_ + file.archive;
        const PreviousEntry* before = previousVersion(file);
        // the file is read for its CRC-32 only when the previous build may have packed it already, and
        // not even then when it has the size and time the scan record gave with that CRC-32
        struct stat archiveStatus {};
        if (before == nullptr || before->fileSize != file.size ||
            ::stat(QFile::encodeName(archive).constData(), &archiveStatus) != 0 ||
            !S_ISREG(archiveStatus.st_mode))
            return false;
        if (!recordedUnchanged(file, before->crc) && before->crc != CrcText(FileCRC32(file.source)))
            return false;
        out.crc = before->crc;
        // hashes of a list written before they were published are made now
        const auto archiveSize = qint64(archiveStatus.st_size);
        if (before->hashes && before->hashes->archiveSize == archiveSize) {
            out.hashes = *before->hashes;
            out.hashes.fileSize = file.size;
        } else {
            const FileDigest digest = DigestOf(file.source);
            if (digest.crc != out.crc)
                throw Error(QCoreApplication::translate("Builder", "%1 changed while it was read")
                                .arg(file.relative));
            out.hashes = {archiveSize, Sha256OfFile(archive), digest.sha256, file.size};
        }
        ++handled_;
        if (progress_ != nullptr) {
            progress_->advance(file.size);
            progress_->fileDone(file.relative, false);
        }
        return true;
    }

    // Makes the folder of an archive once per build.
    void makeFolderOf(const QString& archive) {
        const QString folder = QFileInfo(archive).path();
        {
            const std::lock_guard lock(foldersMutex_);
            if (folders_.contains(folder))
                return;
        }
        MakeFolder(folder);
        const std::lock_guard lock(foldersMutex_);
        folders_.insert(folder);
    }

    // Packs the file beside its archive's place; `out` says what the new archive holds. The archive is
    // not synced here: the build syncs them all at once before any is put in place.
    std::unique_ptr<TempFileGuard> pack(PlannedFile& file, Published& out,
                                        const std::optional<SevenZipCommand>& command) {
        const QString archive = outDir_ + file.archive;
        makeFolderOf(archive);
        qint64 seen = 0;
        const auto onBytes = [&](std::int64_t bytes) {
            checkStop();
            seen += bytes;
            if (progress_ != nullptr && bytes != 0)
                progress_->advance(bytes);
        };
        const bool useCommand =
            command && (options_.packer == Packer::SevenZip || file.size >= CommandMinSize);
        const QString stagedName = archive + StagedSuffix;
        std::unique_ptr<TempFileGuard> staged;
        try {
            if (useCommand) {
                const std::uint32_t packedCrc = PackWithCommand(*command, file.source, file.itemName,
                                                                stagedName, options_.level, onBytes);
                staged = std::make_unique<TempFileGuard>(stagedName);
                // the manifest states what the archive holds, even when the file changed after its first read
                out.crc = CrcText(packedCrc);
                if (seen != file.size)
                    file.modifiedNs = -1;
                file.size = seen;
                const FileDigest digest = DigestOf(file.source);
                if (digest.crc != out.crc)
                    throw Error(
                        QCoreApplication::translate("Builder", "%1 changed while it was packed: build again")
                            .arg(file.relative));
                out.hashes = {QFileInfo(stagedName).size(), Sha256OfFile(stagedName), digest.sha256, seen};
            } else {
                UniqueFd written = CreatePackingPart(stagedName);
                staged = std::make_unique<TempFileGuard>(stagedName);
                // the digests are of the bytes packed, read once
                const PackedArchive packed =
                    packers_.take()->pack(file.source, file.itemName, written.get(), stagedName, onBytes);
                if (written.close() != 0)
                    throw IoError::fromErrno(stagedName, errno);
                out.crc = CrcText(packed.crc);
                if (packed.size != file.size)
                    file.modifiedNs = -1; // it changed after it was listed: its time says nothing
                file.size = packed.size;
                out.hashes = {packed.archiveSize, packed.archiveSha256, packed.fileSha256, packed.size};
            }
        } catch (const Error&) {
            // a Ctrl-C on the terminal also reaches 7zz, which then fails on its own
            checkStop();
            throw;
        }
        ++handled_;
        if (progress_ != nullptr)
            progress_->fileDone(file.relative, true);
        return staged;
    }

    const BuildOptions& options_;
    const QString& outDir_;
    const PreviousManifest& previous_;
    const std::optional<ScanState>& scanned_;
    BuildProgress* progress_;
    const qint64 total_;
    std::atomic<qint64> handled_{0};
    PackerPool packers_;
    std::mutex foldersMutex_;
    QSet<QString> folders_;
};

// Patches from the earlier versions of each changed file, made before anything is put in place: the
// archive a new one replaces is kept as that version's history first. An unchanged file keeps the
// patches listed for it that are still there.
std::vector<PatchEntry> MakeBuildPatches(const BuildOptions& options, const QString& outDir,
                                         const PreviousManifest& previous,
                                         const std::vector<PlannedFile>& files, const std::vector<Work>& work,
                                         const std::vector<std::unique_ptr<TempFileGuard>>& staged) {
    std::vector<PatchEntry> patches;
    if (options.patchHistory <= 0)
        return patches;
    std::vector<PatchJob> jobs;
    for (std::size_t i = 0; i < work.size(); ++i) {
        const PlannedFile& file = *work[i].file;
        if (file.isSelf)
            continue;
        const std::size_t index = std::size_t(work[i].file - files.data());
        const QString key = QStringLiteral("F%1").arg(index + 1);
        const auto before = previous.entries.constFind(file.manifestPath);
        if (!staged[i]) {
            for (PatchEntry patch : previous.patches.value(file.manifestPath)) {
                if (QFileInfo(outDir + patch.path).size() == patch.size) {
                    patch.entryKey = key;
                    patches.push_back(std::move(patch));
                }
            }
            continue;
        }
        if (before != previous.entries.constEnd() && before->hashes)
            KeepInHistory(outDir, file.archive, before->hashes->fileSha256);
        jobs.push_back({key, file.archive, file.itemName, file.source, work[i].published->hashes.archiveSize,
                        work[i].published->hashes.fileSha256});
    }
    std::vector<PatchEntry> made =
        MakePatches(outDir, jobs, options.patchHistory, options.patchLevel, options.stop);
    patches.insert(patches.end(), made.begin(), made.end());
    std::sort(patches.begin(), patches.end(), [](const PatchEntry& a, const PatchEntry& b) {
        return a.entryKey.mid(1).toLongLong() < b.entryKey.mid(1).toLongLong() ||
               (a.entryKey == b.entryKey && a.path < b.path);
    });
    return patches;
}

// Every new archive is ready: they go in together, and only then does the manifest follow.
void PutArchivesInPlace(const QString& outDir, const std::vector<Work>& work,
                        const std::vector<std::unique_ptr<TempFileGuard>>& staged, BuildSummary& summary) {
    for (std::size_t i = 0; i < work.size(); ++i) {
        const PlannedFile& file = *work[i].file;
        if (staged[i]) {
            staged[i]->renameTo(outDir + file.archive);
            summary.packed.append(file.manifestPath);
            summary.packedBytes += file.size;
        } else {
            summary.unchanged.append(file.manifestPath);
        }
    }
    summary.packed.sort();
    summary.unchanged.sort();
}

// Every archive of the release as an object, before any legacy archive or the manifest names it: a
// staged archive from its temporary name, a kept one from its place.
void PutArchiveObjects(const QString& outDir, const std::vector<Work>& work,
                       const std::vector<std::unique_ptr<TempFileGuard>>& staged) {
    for (std::size_t i = 0; i < work.size(); ++i) {
        const SignedHashes& hashes = work[i].published->hashes;
        const QString source =
            staged[i] ? QFile::decodeName(staged[i]->path()) : outDir + work[i].file->archive;
        PutObject(outDir, ObjectPath(ObjectsFolder, hashes.archiveSha256, QStringLiteral(".7z")), source,
                  hashes.archiveSize);
    }
}

// The signed manifest's text, refused over the bound and a warning from 80 % of it.
QByteArray ManifestText(Manifest& manifest, const BuildOptions& options, const PreviousManifest& previous,
                        BuildSummary& summary) {
    SignManifest(manifest, options.signingKeys, previous.serial, options.expiresIn,
                 QDateTime::currentDateTimeUtc());
    const QByteArray text = manifest.text();
    const qint64 bound = options.manifestMaxBytes.value_or(ManifestMaxBytes);
    if (text.size() > bound)
        throw Error(QCoreApplication::translate("Builder", "The manifest would be %1 bytes, more than the %2 "
                                                           "launchers read: publish fewer files")
                        .arg(text.size())
                        .arg(bound));
    if (text.size() * 5 >= bound * 4)
        summary.warnings.append(
            QCoreApplication::translate("Builder", "The manifest is %1 bytes, near the %2 launchers read")
                .arg(text.size())
                .arg(bound));
    return text;
}

// What the previous manifest named and this one does not waits for its grace period; what waited long
// enough goes, and the history of files no longer published.
void RetireWhatIsGone(const QString& outDir, const PreviousManifest& previous, const Manifest& manifest,
                      const BuildOptions& options, BuildSummary& summary) {
    const QSet<QString> named = NamedPaths(manifest);
    QStringList unnamed;
    for (const QString& path : previous.named) {
        if (!named.contains(path))
            unnamed.append(path);
    }
    const qint64 now = options.now != 0 ? options.now : QDateTime::currentSecsSinceEpoch();
    const GraceSummary grace = ApplyGrace(outDir, named, unnamed, now, options.graceSeconds);
    summary.removed = grace.removed;
    summary.waiting = grace.waiting;
    QStringList published;
    for (const FileEntry& entry : manifest.files)
        published.append(entry.archivePath());
    if (manifest.self)
        published.append(manifest.self->archivePath());
    PruneHistory(outDir, published);
}

// Each file of the release as a player on the previous one meets it.
std::vector<ReleaseFile> ReleaseFilesOf(const std::vector<PlannedFile>& files, const std::vector<Work>& work,
                                        const std::vector<std::unique_ptr<TempFileGuard>>& staged,
                                        const PreviousManifest& previous) {
    std::vector<ReleaseFile> release;
    for (std::size_t i = 0; i < work.size(); ++i) {
        const PlannedFile& file = *work[i].file;
        ReleaseFile one{{}, work[i].published->hashes.archiveSize, staged[i] != nullptr, {}};
        if (!file.isSelf) {
            one.entryKey = QStringLiteral("F%1").arg(work[i].file - files.data() + 1);
            const auto before = previous.entries.constFind(file.manifestPath);
            if (before != previous.entries.constEnd() && before->hashes)
                one.previousSha256 = before->hashes->fileSha256;
        }
        release.push_back(std::move(one));
    }
    return release;
}

// The signature's keys, the expiry and the patches made, for the summary.
void DescribeRelease(const Manifest& manifest, const std::vector<ReleaseFile>& release,
                     BuildSummary& summary) {
    for (const ManifestSignature& signature : manifest.signature.signatures)
        summary.signedBy.append(QString::fromLatin1(signature.keyId));
    if (manifest.release.expires)
        summary.expires = manifest.release.expires->toString(Qt::ISODate);
    QSet<QString> changed;
    for (const ReleaseFile& file : release) {
        if (file.changed && !file.entryKey.isEmpty())
            changed.insert(file.entryKey);
    }
    for (const PatchEntry& patch : manifest.patches) {
        if (changed.contains(patch.entryKey))
            summary.patchesMade.append(patch.path);
    }
}

// A file changed this close to the listing may change again within the same tick of the file system's
// clock, leaving its time as it was: it is read again next time.
constexpr qint64 RacyNs = qint64(2) * 1000000000;

// The scan record of this build: the size, time and published CRC-32 of every file listed well before
// the build began.
ScanState NewScanState(const QString& gameDir, const std::vector<PlannedFile>& files,
                       const std::vector<Published>& published, qint64 startedNs) {
    ScanState state;
    state.gameDir = gameDir;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const PlannedFile& file = files[i];
        if (file.modifiedNs >= 0 && file.modifiedNs < startedNs - RacyNs && IsScannablePath(file.relative))
            state.files.insert(file.relative, {file.size, file.modifiedNs, published[i].crc});
    }
    return state;
}

// The scan record of the last build, when it is of this game folder and may be used.
std::optional<ScanState> UsableScanState(const QString& outDir, const QString& gameDir,
                                         const BuildOptions& options) {
    if (options.checksum)
        return std::nullopt;
    std::optional<ScanState> state = ReadScanState(outDir);
    if (state && state->gameDir != gameDir)
        return std::nullopt;
    return state;
}

} // namespace

void WriteManifestFile(const QString& path, const QByteArray& text) {
    QSaveFile manifest(path);
    if (!manifest.open(QIODevice::WriteOnly) || manifest.write(text) < 0 || !manifest.commit())
        throw Error(QCoreApplication::translate("Builder", "Cannot write %1: %2")
                        .arg(manifest.fileName(), manifest.errorString()));
}

BuildSummary BuildUpdateFolder(const BuildOptions& options, BuildProgress* progress) {
    const qint64 startedNs = QDateTime::currentMSecsSinceEpoch() * 1000000;
    const BuildPlan plan = PlanBuild(options);
    BuildSummary summary;
    summary.warnings = plan.warnings;
    const QString& outDir = plan.outDir;
    MakeFolder(outDir);
    const PreviousManifest previous = ReadPrevious(outDir);
    const std::optional<ScanState> scanned = UsableScanState(outDir, plan.gameDir, options);

    // what goes into the manifest: the plan's files, then the self entry
    std::vector<PlannedFile> files = plan.files;
    std::optional<PlannedFile> self = plan.self;
    std::vector<Published> published(files.size());
    Published selfPublished;
    const std::vector<Work> work = WorkList(files, published, self, selfPublished);
    for (const Work& w : work)
        summary.bytes += w.file->size;
    summary.files = qint64(work.size());
    if (progress != nullptr)
        progress->start(summary.files, summary.bytes);

    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const unsigned threads = options.threads != 0 ? options.threads : cores;
    const std::optional<SevenZipCommand> command = PackCommand(options, cores, threads);
    WorkPacker packer(options, outDir, previous, scanned, progress, summary.files);
    const std::vector<std::unique_ptr<TempFileGuard>> staged = packer.packAll(work, threads, command);
    std::vector<PatchEntry> patches = MakeBuildPatches(options, outDir, previous, files, work, staged);
    const std::vector<ReleaseFile> release = ReleaseFilesOf(files, work, staged, previous);
    summary.update = CountUpdateBytes(release, patches);
    RefuseOversizedUpdate(summary.update, options.maxUpdateBytes);

    const std::vector<RemovedEntry> withdrawn = WithdrawnEntries(previous, files);
    for (const RemovedEntry& entry : withdrawn)
        summary.withdrawn.append(entry.path);
    Manifest manifest =
        NewManifest(files, published, self ? &*self : nullptr, selfPublished, withdrawn, options);
    manifest.patches = std::move(patches);
    manifest.release.objects = ObjectsFolder;
    const QByteArray text = ManifestText(manifest, options, previous, summary);

    // objects first (the patches' are written already), then the legacy archives, the manifest last
    PutArchiveObjects(outDir, work, staged);
    // the archives packed (and any object copied) reach the disk before one of them is named
    if (std::any_of(staged.begin(), staged.end(), [](const auto& guard) { return guard != nullptr; }))
        SyncFileSystemOf(outDir);
    PutArchivesInPlace(outDir, work, staged, summary);
    WriteManifestFile(outDir + ManifestName, text);
    if (IsScannablePath(plan.gameDir))
        WriteScanState(outDir, NewScanState(plan.gameDir, files, published, startedNs));

    RetireWhatIsGone(outDir, previous, manifest, options, summary);
    summary.patches = qint64(manifest.patches.size());
    DescribeRelease(manifest, release, summary);
    return summary;
}

} // namespace orvane::publish
