/*
 * Turns a game folder into an update folder: one archive per file, then a manifest that lists
 * them. BuildUpdateFolder checks the options and names, reads the manifest of the previous build,
 * and packs on several threads the files that differ from it. The threads share one work list, in
 * which each index belongs to a single thread, so results go straight into the GameFile entries
 * without a lock. The manifest is made from those entries once all threads have ended, and
 * archives it no longer names are deleted last.
 */
#include "tools/publish/builder.h"

#include "tools/publish/progress.h"
#include "tools/publish/rules.h"
#include "tools/publish/sevenzip.h"
#include "tools/publish/sevenzip_command.h"
#include "tools/publish/signing.h"
#include "update/crc.h"
#include "update/manifest.h"
#include "update/sha256.h"
#include "util/address.h"
#include "util/errors.h"
#include "util/text.h"
#include "util/unique_fd.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSet>

#include <QDateTime>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <fnmatch.h>
#include <mutex>
#include <optional>
#include <thread>

namespace orvane::publish {

namespace {

const QString ManifestName = QString::fromLatin1(Manifest::FileName);

// Below this size the linked library packs a file in less processor time than starting 7zz takes
// (measured at level 5: both about 35 ms for 96 KiB).
constexpr qint64 CommandMinSize = 128 << 10;

struct GameFile {
    QString relative;     // "/" separators
    QString manifestPath; // "\" separators; the name alone for the self file
    QString archive;      // relative to the output folder, as the launcher asks for it
    QString itemName;     // what the archive holds
    QString source;
    qint64 size = 0;
    bool startup = false;
    QString crc; // filled by the packing step
    bool isSelf = false;
    SignedHashes hashes; // filled by the packing step
};

// The CRC-32 and SHA-256 of a file, read once.
struct FileDigest {
    QString crc;
    QByteArray sha256;
};

FileDigest DigestOf(const QString& path) {
    // Built before the open, because formatting it after a failure could change errno before it is
    // read.
    const QString what = QStringLiteral("Cannot read %1").arg(path);
    const UniqueFd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        throw IoError::fromErrno(what, errno);
    Sha256 sha;
    // The CRC-32 starts with all bits set and is inverted at the end, so an empty file gives
    // ~0xFFFFFFFF, which is 0. Both sums take the same blocks of 1 MiB and thus describe the same
    // bytes, even when the file is being written meanwhile.
    std::uint32_t crc = 0xFFFFFFFFu;
    std::vector<char> block(std::size_t(1) << 20);
    while (const std::size_t got = ReadSome(fd.get(), block.data(), block.size(), what)) {
        crc = UpdateCRC32(crc, block.data(), got);
        sha.add(QByteArrayView(block.data(), qsizetype(got)));
    }
    return {CrcText(~crc), sha.finishHex()};
}

// The archive address and item name come from FileEntry, so the build and the manifest follow one
// naming rule. Only the separators change for the manifest: data/maps/a.bin becomes
// data\maps\a.bin. The CRC-32 and the hashes stay empty until the packing step.
GameFile ListedFile(const QString& relative, const QString& source, qint64 size, bool startup) {
    FileEntry entry;
    entry.path = QString(relative).replace(u'/', u'\\');
    return {relative, entry.path, entry.archivePath(), entry.fileName(), source, size, startup, {},
            false,    {}};
}

// The self file may lie outside the game folder, so its bare name serves as both relative and
// manifest path. Its archive address and item name follow the rules of SelfEntry instead of
// FileEntry.
GameFile SelfFile(const QString& name, const QString& source, qint64 size) {
    SelfEntry entry;
    entry.name = name;
    return {name, name, entry.archivePath(), entry.deliveredName(), source, size, false, {}, true, {}};
}

struct PreviousEntry {
    QString crc;
    qint64 size = 0;
    std::optional<SignedHashes> hashes;
};

// The final slash makes prefix tests compare whole folder names: /a/out is a prefix of
// /a/output/x, but /a/out/ is not.
QString WithSlash(QString dir) {
    if (!dir.endsWith(u'/'))
        dir += u'/';
    return dir;
}

// What the previous build published, keyed by manifest path (and the self name): the entries the
// launcher can use, read as it reads them.
struct PreviousManifest {
    QHash<QString, PreviousEntry> entries;
    QStringList archives;
    QString selfName;
    PreviousEntry self;
    // Unset after a first build or when the old list states none; handed on to SignManifest.
    std::optional<qint64> serial;
};

// A folder without a manifest gives an empty result, so every file is packed. A manifest that
// exists but cannot be opened raises Error instead of passing for a first build. Entries that are
// not usable are left out: their files are packed again, and the removal step does not learn their
// archives from them.
PreviousManifest ReadPrevious(const QString& outDir) {
    PreviousManifest previous;
    QFile file(outDir + ManifestName);
    if (!file.exists())
        return previous;
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Cannot read %1: %2").arg(file.fileName(), file.errorString()));
    const Manifest manifest = Manifest::parse(file.readAll());
    for (const FileEntry& entry : manifest.files) {
        if (!entry.usable())
            continue;
        previous.entries.insert(entry.path, {entry.crc, entry.size, entry.hashes});
        previous.archives.append(entry.archivePath());
    }
    if (manifest.self && manifest.self->usable()) {
        previous.selfName = manifest.self->name;
        previous.self = {manifest.self->crc, manifest.self->size, manifest.self->hashes};
        previous.archives.append(manifest.self->archivePath());
    }
    previous.serial = manifest.release.serial;
    return previous;
}

// Runs `task(i)` for i in [0, count) on `threads` threads; the first error stops the rest and is
// raised again here.
template <typename Task> void RunParallel(std::size_t count, unsigned threads, Task task) {
    // fetch_add hands each index to exactly one thread, which lets a task write to its own slot of
    // a shared vector without a lock.
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr error;
    std::mutex errorMutex;
    auto worker = [&] {
        // The flag is read before an index is taken, so after a failure no worker that sees it
        // starts another task; tasks already running go on to their own end.
        while (!failed.load()) {
            const std::size_t i = next.fetch_add(1);
            if (i >= count)
                return;
            try {
                task(i);
            } catch (...) {
                const std::lock_guard lock(errorMutex);
                // Tasks that were still running may fail as well; only the first exception is
                // kept.
                if (!error)
                    error = std::current_exception();
                failed = true;
            }
        }
    };
    {
        // Leaving this block destroys the jthreads, which joins them. After that no worker can
        // touch the captured locals, and `error` can be read without the lock.
        std::vector<std::jthread> pool;
        // The calling thread works too, so the loop starts one thread fewer: 4 threads and 10
        // tasks start 3, 4 threads and 2 tasks start 1, and with one task or none everything runs
        // on the caller.
        for (unsigned t = 1; t < std::min<std::size_t>(threads, count); ++t)
            pool.emplace_back(worker);
        worker();
    }
    if (error)
        std::rethrow_exception(error);
}

// Copies the CRC-32, size and hashes that the packing step stored, so it must run after
// RunParallel has returned. The entries keep the order of `files`. An empty server leaves the
// field as the Manifest has it, while ModifyHost is set to "1" or "0" in either case.
Manifest NewManifest(const std::vector<GameFile>& files, const GameFile* self, const BuildOptions& options) {
    Manifest manifest;
    for (const GameFile& file : files) {
        FileEntry entry;
        entry.path = file.manifestPath;
        entry.crc = file.crc;
        entry.size = file.size;
        entry.list = file.startup ? EntryList::Startup : EntryList::FullCheck;
        entry.hashes = file.hashes;
        manifest.files.push_back(std::move(entry));
    }
    if (self != nullptr) {
        SelfEntry entry;
        entry.name = self->manifestPath;
        entry.crc = self->crc;
        entry.size = self->size;
        entry.hashes = self->hashes;
        manifest.self = std::move(entry);
    }
    if (!options.server.isEmpty())
        manifest.misc.server = options.server;
    manifest.misc.modifyHost = options.modifyHosts ? QStringLiteral("1") : QStringLiteral("0");
    return manifest;
}

// Climbs from a deleted archive: after a/b/c.7z it tries a/b, then a. A folder that still holds
// something cannot be removed by rmdir, which ends the climb, and the output folder itself is not
// tried.
void RemoveEmptyParents(const QString& outDir, QString relative) {
    for (;;) {
        const qsizetype slash = relative.lastIndexOf(u'/');
        if (slash <= 0)
            return;
        relative.truncate(slash);
        if (!QDir(outDir).rmdir(relative))
            return;
    }
}

} // namespace

// QSaveFile writes to a temporary file and puts it in place at commit(). When the open, the write
// or the commit fails, the temporary file is dropped and the old manifest stays.
void WriteManifestFile(const QString& path, const QByteArray& text) {
    QSaveFile manifest(path);
    if (!manifest.open(QIODevice::WriteOnly) || manifest.write(text) < 0 || !manifest.commit())
        throw Error(QStringLiteral("Unable to write to %1").arg(manifest.fileName()));
}

// Tries the path, then each shorter leading folder: for data/maps/a.bin these are data/maps/a.bin,
// data/maps and data, so the glob "data" covers everything below that folder. With FNM_PATHNAME
// "*.cfg" does not match data/x.cfg, and with FNM_PERIOD a leading dot must be written out in the
// glob.
bool MatchesGlob(const QString& glob, const QString& relativePath) {
    const QByteArray pattern = glob.toUtf8();
    QString candidate = relativePath;
    for (;;) {
        if (::fnmatch(pattern.constData(), candidate.toUtf8().constData(),
                      FNM_PATHNAME | FNM_PERIOD | FNM_CASEFOLD) == 0)
            return true;
        const qsizetype slash = candidate.lastIndexOf(u'/');
        if (slash <= 0)
            return false;
        candidate.truncate(slash);
    }
}

// Options and names are checked before any archive is written, so a refusal leaves the existing
// archives as they were. `progress` may be null, and each use of it is guarded.
BuildSummary BuildUpdateFolder(const BuildOptions& options, BuildProgress* progress) {
    BuildSummary summary;
    const QFileInfo gameInfo(options.gameDir);
    if (!gameInfo.isDir())
        throw Error(QStringLiteral("%1 is not a folder").arg(options.gameDir));
    const QString gameDir = WithSlash(gameInfo.canonicalFilePath());
    if (!QDir().mkpath(options.outDir))
        throw Error(QStringLiteral("Cannot create %1").arg(options.outDir));
    // canonicalFilePath gives an empty text for a folder that does not exist, so the folder is
    // made first. Both paths are canonical, which keeps symbolic links from defeating the prefix
    // tests below.
    const QString outDir = WithSlash(QFileInfo(options.outDir).canonicalFilePath());
    // Also true when both are the same folder. The walk skips everything under the output folder,
    // so a game folder inside it would publish nothing.
    if (gameDir.startsWith(outDir))
        throw Error(QStringLiteral("The game folder must not lie inside the output folder"));
    if (!options.server.isEmpty() && !IsNumericAddress(options.server))
        throw Error(QStringLiteral("Server '%1' is not an IPv4 or IPv6 address").arg(options.server));
    if (options.level < 0 || options.level > 9)
        throw Error(QStringLiteral("The compression level must be 0 to 9"));

    std::optional<GameFile> self;
    if (!options.selfFile.isEmpty()) {
        const QFileInfo info(options.selfFile);
        if (!info.isFile())
            throw Error(QStringLiteral("%1 is not a file").arg(options.selfFile));
        const QString name = info.fileName();
        // the restart script names the launcher without quotes
        if (!IsPlainFileName(name) || name.contains(u' ') || name != name.trimmed())
            throw Error(
                QStringLiteral(
                    "The launcher's name '%1' cannot be used: it must be a plain file name without blanks")
                    .arg(name));
        self = SelfFile(name, info.absoluteFilePath(), info.size());
    }

    // Walk the game folder; the output folder is skipped when it lies inside it.
    std::vector<GameFile> files;
    QStringList refused;
    QHash<QString, QString> folded; // lower-case path -> path, for names that differ only in case
    QDirIterator it(gameDir, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.startsWith(outDir))
            continue;
        const QString relative = path.mid(gameDir.size());
        if (std::any_of(options.excludeGlobs.begin(), options.excludeGlobs.end(),
                        [&](const QString& g) { return MatchesGlob(g, relative); }))
            continue;
        if (self && relative.compare(self->manifestPath, Qt::CaseInsensitive) == 0) {
            summary.warnings.append(
                QStringLiteral(
                    "%1 is left out of the file list: the launcher updates itself through its self entry")
                    .arg(relative));
            continue;
        }
        const QString problem = ManifestPathProblem(relative);
        if (!problem.isEmpty()) {
            // Refused names are gathered and raised together after the walk, so one run shows them
            // all.
            refused.append(QStringLiteral("%1: %2").arg(relative, problem));
            continue;
        }
        // Data.bin and data.bin share one key, as they would be one file on a file system that
        // ignores letter case.
        const QString key = relative.toLower();
        if (const auto other = folded.constFind(key); other != folded.constEnd()) {
            refused.append(QStringLiteral("%1: differs from %2 only in letter case").arg(relative, *other));
            continue;
        }
        folded.insert(key, relative);
        const bool startup = std::any_of(options.startupGlobs.begin(), options.startupGlobs.end(),
                                         [&](const QString& g) { return MatchesGlob(g, relative); });
        files.push_back(ListedFile(relative, path, it.fileInfo().size(), startup));
    }
    // An archive address must not be a folder on the way to another one, nor the manifest's.
    QSet<QString> archiveKeys{ManifestName};
    for (const GameFile& file : files)
        archiveKeys.insert(file.archive.toLower());
    if (self)
        archiveKeys.insert(self->archive.toLower());
    for (const GameFile& file : files) {
        const QString key = file.archive.toLower();
        // Looks up each leading folder of the archive address: for x/y/z first x, then x/y. If one
        // of them were an archive too, the same name would have to be a file and a folder.
        for (qsizetype slash = key.indexOf(u'/'); slash > 0; slash = key.indexOf(u'/', slash + 1)) {
            if (archiveKeys.contains(key.left(slash))) {
                refused.append(QStringLiteral("%1: its folder has the name of an archive or of the manifest")
                                   .arg(file.relative));
                break;
            }
        }
    }
    if (!refused.isEmpty()) {
        refused.sort();
        throw Error(QStringLiteral("The launcher cannot handle these names:\n  %1")
                        .arg(refused.join(QStringLiteral("\n  "))));
    }
    // QDirIterator promises no order; sorting gives the same files the same place in every
    // manifest.
    std::sort(files.begin(), files.end(), [](const GameFile& a, const GameFile& b) {
        const int folded = a.manifestPath.compare(b.manifestPath, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a.manifestPath < b.manifestPath;
    });

    const PreviousManifest previous = ReadPrevious(outDir);

    // Largest first, so one big file does not finish alone at the end.
    std::vector<GameFile*> work;
    // The work list points into `files` and `self`, so neither may grow, be sorted or be reset
    // from here on. Sorting the pointers leaves the manifest's order alone.
    for (GameFile& file : files)
        work.push_back(&file);
    if (self)
        work.push_back(&*self);
    std::stable_sort(work.begin(), work.end(),
                     [](const GameFile* a, const GameFile* b) { return a->size > b->size; });
    for (const GameFile* file : work)
        summary.bytes += file->size;
    summary.files = qint64(work.size());
    if (progress != nullptr)
        progress->start(summary.files, summary.bytes);

    // Elements are char, not bool: vector<bool> keeps several flags in one byte, and threads
    // setting neighbouring flags would race.
    std::vector<char> packed(work.size(), 0);
    // hardware_concurrency may return 0 when the number is unknown.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const unsigned threads = options.threads != 0 ? options.threads : cores;
    std::optional<SevenZipCommand> command;
    if (options.packer != Packer::Builtin) {
        const QString program = FindSevenZipCommand();
        // The division rounds up: 8 cores and 3 threads give (8 + 3 - 1) / 3 = 3 threads for each
        // 7zz, while 8 cores and 8 threads give 1, raised to 2. With Packer::Auto and no program
        // found, `command` stays unset and the linked library packs everything.
        if (!program.isEmpty())
            // 7zz's LZMA2 encoder keeps about one and a half cores busy with two threads; two of them
            // side by side fill two cores
            command = SevenZipCommand{program, int(std::max(2u, (cores + threads - 1) / threads))};
        else if (options.packer == Packer::SevenZip)
            throw Error(QStringLiteral("The 7zz command is not on the PATH"));
    }
    // Called before each file and again at each report of the packer, so a stop can take effect in
    // the middle of a large file.
    const auto checkStop = [&] {
        if (options.stop != nullptr && options.stop->load())
            throw Error(QStringLiteral("Stopped"));
    };
    RunParallel(work.size(), threads, [&](std::size_t i) {
        checkStop();
        GameFile& file = *work[i];
        const QString archive = outDir + file.archive;
        // Points into `previous`, which is const and thus can be read by all threads at once. The
        // self entry counts only under the same name, so a renamed launcher is packed again.
        const PreviousEntry* before = nullptr;
        if (file.isSelf && previous.selfName == file.manifestPath)
            before = &previous.self;
        else if (!file.isSelf && previous.entries.contains(file.manifestPath))
            before = &*previous.entries.constFind(file.manifestPath);
        // the file is read for its CRC-32 only when the previous build may have packed it already
        if (before != nullptr && before->size == file.size && QFileInfo(archive).isFile() &&
            before->crc == CrcText(FileCRC32(file.source))) {
            file.crc = before->crc;
            // hashes of a list written before they were published are made now
            const qint64 archiveSize = QFileInfo(archive).size();
            // The old hashes are taken over only while the archive still has the size they state.
            // Otherwise both files are hashed now, and the CRC-32 is compared once more, since the
            // source may have changed after the test above.
            if (before->hashes && before->hashes->archiveSize == archiveSize) {
                file.hashes = *before->hashes;
            } else {
                const FileDigest digest = DigestOf(file.source);
                if (digest.crc != file.crc)
                    throw Error(QStringLiteral("%1 changed while it was read").arg(file.relative));
                file.hashes = {archiveSize, Sha256OfFile(archive), digest.sha256};
            }
            if (progress != nullptr) {
                progress->advance(file.size);
                progress->fileDone(file.relative, false);
            }
            return;
        }
        if (!QDir().mkpath(QFileInfo(archive).path()))
            throw Error(QStringLiteral("Cannot create the folder of %1").arg(archive));
        qint64 seen = 0;
        // A report of 0 bytes still checks for a stop but does not move the gauge.
        const auto onBytes = [&](std::int64_t bytes) {
            checkStop();
            seen += bytes;
            if (progress != nullptr && bytes != 0)
                progress->advance(bytes);
        };
        // With Packer::Auto a file of 131072 bytes goes to 7zz and one of 131071 to the linked
        // library; Packer::SevenZip sends every file to 7zz.
        const bool useCommand =
            command && (options.packer == Packer::SevenZip || file.size >= CommandMinSize);
        std::uint32_t packedCrc = 0;
        try {
            packedCrc =
                useCommand
                    ? PackWithCommand(*command, file.source, file.itemName, archive, options.level, onBytes)
                    : PackSingleFile(file.source, file.itemName, archive, options.level, onBytes);
        } catch (const Error&) {
            // a Ctrl-C on the terminal also reaches 7zz, which then fails on its own
            checkStop();
            throw;
        }
        // the manifest states what the archive holds, even when the file changed after its first read
        file.crc = CrcText(packedCrc);
        // The bytes reported by the packer replace the size from the folder walk: a file that grew
        // from 100 to 120 bytes before it was packed is listed with 120.
        file.size = seen;
        const FileDigest digest = DigestOf(file.source);
        // The SHA-256 comes from a second read of the source. Equal CRC-32 values tie that read to
        // the packed content; without the test the manifest could sign a hash of other bytes than
        // the archive holds.
        if (digest.crc != file.crc)
            throw Error(QStringLiteral("%1 changed while it was packed: build again").arg(file.relative));
        file.hashes = {QFileInfo(archive).size(), Sha256OfFile(archive), digest.sha256};
        packed[i] = 1;
        if (progress != nullptr)
            progress->fileDone(file.relative, true);
    });
    if (progress != nullptr)
        progress->finish();

    for (std::size_t i = 0; i < work.size(); ++i) {
        (packed[i] ? summary.packed : summary.unchanged).append(work[i]->manifestPath);
        if (packed[i])
            summary.packedBytes += work[i]->size;
    }
    summary.packed.sort();
    summary.unchanged.sort();
    for (const GameFile& file : files) {
        if (file.size == 0)
            summary.warnings.append(QStringLiteral("%1 is empty: its CRC-32 is 0, which the launcher also "
                                                   "computes for a missing file, so it never creates it")
                                        .arg(file.relative));
    }

    // Every archive is in place; only now does the new manifest replace the old one.
    Manifest manifest = NewManifest(files, self ? &*self : nullptr, options);
    // Must come after every entry is filled in and before text() is taken for the file.
    SignManifest(manifest, options.signingKeys, previous.serial, options.expiresIn,
                 QDateTime::currentDateTimeUtc());
    WriteManifestFile(outDir + ManifestName, manifest.text());

    // Deleting starts only after the new manifest is in place, so the list on disk does not name
    // an archive removed here. Only archives named by the previous manifest are candidates; other
    // files in the output folder are left alone.
    QSet<QString> current;
    for (const GameFile& file : files)
        current.insert(file.archive);
    if (self)
        current.insert(self->archive);
    for (const QString& archive : previous.archives) {
        if (current.contains(archive))
            continue;
        // An archive that is already gone, or cannot be deleted, is not reported as removed and
        // does not end the build.
        if (QFile::remove(outDir + archive)) {
            summary.removed.append(archive);
            RemoveEmptyParents(outDir, archive);
        }
    }
    summary.removed.sort();
    return summary;
}

} // namespace orvane::publish
