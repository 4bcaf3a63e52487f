#include "tools/publish/builder.h"

#include "update/crc.h"
#include "util/errors.h"
#include "util/ini.h"
#include "update/manifest.h"
#include "util/paths.h"
#include "tools/publish/progress.h"
#include "tools/publish/rules.h"
#include "tools/publish/sevenzip.h"
#include "tools/publish/sevenzip_command.h"
#include "util/text.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <exception>
#include <fnmatch.h>
#include <mutex>
#include <optional>
#include <thread>

namespace orvane::publish {

namespace {

const QString ManifestName = QStringLiteral("updates.lst");

// Below this size the linked library packs a file in less processor time than starting 7zz takes
// (measured at level 5: both about 35 ms for 96 KiB).
constexpr qint64 CommandMinSize = 128 << 10;

struct GameFile {
    QString relative;     // "/" separators
    QString manifestPath; // "\" separators
    QString source;
    qint64 size = 0;
    bool startup = false;
    QString crc; // filled by the packing step
    bool isSelf = false;
};

struct PreviousEntry {
    QString crc;
    QString size;
};

QString ArchiveRelative(const QString& manifestPath) {
    return QString(manifestPath).replace(u'\\', u'/') + QStringLiteral(".7z");
}

QString WithSlash(QString dir) {
    if (!dir.endsWith(u'/'))
        dir += u'/';
    return dir;
}

// What the previous build published, keyed by manifest path (and the self name).
struct PreviousManifest {
    QHash<QString, PreviousEntry> entries;
    QStringList archives;
    QString selfName;
    PreviousEntry self;
};

PreviousManifest ReadPrevious(const QString& outDir) {
    PreviousManifest previous;
    const QString path = outDir + ManifestName;
    if (!QFileInfo::exists(path))
        return previous;
    const IniFile manifest(path);
    const QString files = QStringLiteral("files");
    const qint64 count = manifest.ReadInteger(files, QStringLiteral("fcount"), 0);
    for (const QString& key : manifest.KeyNames(files)) {
        bool ok = false;
        const qint64 n = key.mid(1).toLongLong(&ok);
        if (!key.startsWith(u'f') || !ok || n < 1 || n > count)
            continue;
        const QStringList fields =
            SplitFields(manifest.ReadString(files, key, QString()), QStringLiteral("|"));
        if (fields.size() != 4)
            continue;
        const QString& path = fields[FileEntryField::Path];
        previous.entries.insert(path, {fields[FileEntryField::Crc], fields[FileEntryField::Size]});
        if (IsUsableManifestPath(path))
            previous.archives.append(ArchiveRelative(path));
    }
    const QStringList self = SplitFields(
        manifest.ReadString(QStringLiteral("self"), QStringLiteral("IAM"), QString()), QStringLiteral("|"));
    if (self.size() == 3 && IsPlainFileName(self[SelfEntryField::Name])) {
        previous.selfName = self[SelfEntryField::Name];
        previous.self = {self[SelfEntryField::Crc], self[SelfEntryField::Size]};
        previous.archives.append(previous.selfName + QStringLiteral(".7z"));
    }
    return previous;
}

// Runs `task(i)` for i in [0, count) on `threads` threads; the first error stops the rest and is
// raised again here.
template <typename Task> void RunParallel(std::size_t count, unsigned threads, Task task) {
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr error;
    std::mutex errorMutex;
    auto worker = [&] {
        while (!failed.load()) {
            const std::size_t i = next.fetch_add(1);
            if (i >= count)
                return;
            try {
                task(i);
            } catch (...) {
                const std::lock_guard lock(errorMutex);
                if (!error)
                    error = std::current_exception();
                failed = true;
            }
        }
    };
    {
        std::vector<std::jthread> pool;
        for (unsigned t = 1; t < std::min<std::size_t>(threads, count); ++t)
            pool.emplace_back(worker);
        worker();
    }
    if (error)
        std::rethrow_exception(error);
}

QString ManifestText(const std::vector<GameFile>& files, const GameFile* self, const BuildOptions& options) {
    // CRLF: the manifest is also read by launchers on Windows
    QString text = QStringLiteral("[files]\r\nfcount=%1\r\n").arg(files.size());
    qsizetype n = 0;
    for (const GameFile& file : files)
        text += QStringLiteral("F%1=%2|%3|%4|%5\r\n")
                    .arg(++n)
                    .arg(file.manifestPath, file.crc)
                    .arg(file.size)
                    .arg(QChar(file.startup ? u'c' : u'n'));
    if (self != nullptr)
        text +=
            QStringLiteral("[self]\r\nIAM=%1|%2|%3\r\n").arg(self->manifestPath, self->crc).arg(self->size);
    text += QStringLiteral("[misc]\r\n");
    if (!options.server.isEmpty())
        text += QStringLiteral("Server=%1\r\n").arg(options.server);
    text += QStringLiteral("ModifyHost=%1\r\n").arg(options.modifyHosts ? 1 : 0);
    return text;
}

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

BuildSummary BuildUpdateFolder(const BuildOptions& options, BuildProgress* progress) {
    BuildSummary summary;
    const QFileInfo gameInfo(options.gameDir);
    if (!gameInfo.isDir())
        throw Error(QStringLiteral("%1 is not a folder").arg(options.gameDir));
    const QString gameDir = WithSlash(gameInfo.canonicalFilePath());
    if (!QDir().mkpath(options.outDir))
        throw Error(QStringLiteral("Cannot create %1").arg(options.outDir));
    const QString outDir = WithSlash(QFileInfo(options.outDir).canonicalFilePath());
    if (gameDir.startsWith(outDir))
        throw Error(QStringLiteral("The game folder must not lie inside the output folder"));
    if (!options.server.isEmpty() && !IsHostAddress(options.server))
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
        self = GameFile{name, name, info.absoluteFilePath(), info.size(), false, {}, true};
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
            refused.append(QStringLiteral("%1: %2").arg(relative, problem));
            continue;
        }
        const QString key = relative.toLower();
        if (const auto other = folded.constFind(key); other != folded.constEnd()) {
            refused.append(QStringLiteral("%1: differs from %2 only in letter case").arg(relative, *other));
            continue;
        }
        folded.insert(key, relative);
        GameFile file;
        file.relative = relative;
        file.manifestPath = QString(relative).replace(u'/', u'\\');
        file.source = path;
        file.size = it.fileInfo().size();
        file.startup = std::any_of(options.startupGlobs.begin(), options.startupGlobs.end(),
                                   [&](const QString& g) { return MatchesGlob(g, relative); });
        files.push_back(std::move(file));
    }
    // An archive address must not be a folder on the way to another one, nor the manifest's.
    QSet<QString> archiveKeys{ManifestName};
    for (const GameFile& file : files)
        archiveKeys.insert(ArchiveRelative(file.manifestPath).toLower());
    if (self)
        archiveKeys.insert(ArchiveRelative(self->manifestPath).toLower());
    for (const GameFile& file : files) {
        const QString key = ArchiveRelative(file.manifestPath).toLower();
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
    std::sort(files.begin(), files.end(), [](const GameFile& a, const GameFile& b) {
        const int folded = a.manifestPath.compare(b.manifestPath, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a.manifestPath < b.manifestPath;
    });

    const PreviousManifest previous = ReadPrevious(outDir);

    // Largest first, so one big file does not finish alone at the end.
    std::vector<GameFile*> work;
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

    std::vector<char> packed(work.size(), 0);
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const unsigned threads = options.threads != 0 ? options.threads : cores;
    std::optional<SevenZipCommand> command;
    if (options.packer != Packer::Builtin) {
        const QString program = FindSevenZipCommand();
        if (!program.isEmpty())
            // 7zz's LZMA2 encoder keeps about one and a half cores busy with two threads; two of them
            // side by side fill two cores
            command = SevenZipCommand{program, int(std::max(2u, (cores + threads - 1) / threads))};
        else if (options.packer == Packer::SevenZip)
            throw Error(QStringLiteral("The 7zz command is not on the PATH"));
    }
    const auto checkStop = [&] {
        if (options.stop != nullptr && options.stop->load())
            throw Error(QStringLiteral("Stopped"));
    };
    RunParallel(work.size(), threads, [&](std::size_t i) {
        checkStop();
        GameFile& file = *work[i];
        const QString archive = outDir + ArchiveRelative(file.manifestPath);
        const PreviousEntry* before = nullptr;
        if (file.isSelf && previous.selfName == file.manifestPath)
            before = &previous.self;
        else if (!file.isSelf && previous.entries.contains(file.manifestPath))
            before = &*previous.entries.constFind(file.manifestPath);
        // the file is read for its CRC-32 only when the previous build may have packed it already
        if (before != nullptr && before->size == QString::number(file.size) && QFileInfo(archive).isFile() &&
            before->crc == CrcText(FileCRC32(file.source))) {
            file.crc = before->crc;
            if (progress != nullptr) {
                progress->advance(file.size);
                progress->fileDone(file.relative, false);
            }
            return;
        }
        if (!QDir().mkpath(QFileInfo(archive).path()))
            throw Error(QStringLiteral("Cannot create the folder of %1").arg(archive));
        const QString itemName =
            file.isSelf ? file.manifestPath + QStringLiteral(".New") : FileNamePart(file.manifestPath);
        qint64 seen = 0;
        const auto onBytes = [&](std::int64_t bytes) {
            checkStop();
            seen += bytes;
            if (progress != nullptr && bytes != 0)
                progress->advance(bytes);
        };
        const bool useCommand =
            command && (options.packer == Packer::SevenZip || file.size >= CommandMinSize);
        std::uint32_t packedCrc = 0;
        try {
            packedCrc =
                useCommand ? PackWithCommand(*command, file.source, itemName, archive, options.level, onBytes)
                           : PackSingleFile(file.source, itemName, archive, options.level, onBytes);
        } catch (const Error&) {
            // a Ctrl-C on the terminal also reaches 7zz, which then fails on its own
            checkStop();
            throw;
        }
        // the manifest states what the archive holds, even when the file changed after its first read
        file.crc = CrcText(packedCrc);
        file.size = seen;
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
    QSaveFile manifest(outDir + ManifestName);
    if (!manifest.open(QIODevice::WriteOnly) ||
        manifest.write(ManifestText(files, self ? &*self : nullptr, options).toUtf8()) < 0 ||
        !manifest.commit())
        throw Error(QStringLiteral("Unable to write to %1").arg(manifest.fileName()));

    QSet<QString> current;
    for (const GameFile& file : files)
        current.insert(ArchiveRelative(file.manifestPath));
    if (self)
        current.insert(ArchiveRelative(self->manifestPath));
    for (const QString& archive : previous.archives) {
        if (current.contains(archive))
            continue;
        if (QFile::remove(outDir + archive)) {
            summary.removed.append(archive);
            RemoveEmptyParents(outDir, archive);
        }
    }
    summary.removed.sort();
    return summary;
}

} // namespace orvane::publish
