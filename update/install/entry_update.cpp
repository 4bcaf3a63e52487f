/*
 * Turns a downloaded archive into the installed file of one manifest entry, and settles the names
 * and folders used on the way. PrepareEntryFiles makes the folders and yields the target and
 * archive paths; InstallEntry then checks the archive, takes the file the streaming unpacker has
 * already decoded or unpacks the archive itself, and compares checksums. Both routes write to the
 * staged name beside the target and rename it only after the last check, so an error before that
 * leaves the old file alone.
 */
#include "update/install/entry_update.h"

#include "update/archive/streaming_unpack.h"
#include "update/archive/unpack.h"
#include "update/crypto/crc.h"
#include "update/net/resume_record.h"
#include "update/patch/patch_entry.h"
#include "update/verify/archive_hashes.h"
#include "util/errors.h"
#include "util/file_ops.h"
#include "util/paths.h"
#include "util/temp_file.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace orvane {

namespace {

const QStringList ReservedNames = {QStringLiteral("updater.ini"),          QStringLiteral("updates.lst"),
                                   QStringLiteral("Update.bat"),           QStringLiteral("orvane-script"),
                                   QStringLiteral("orvane-release.floor"), QStringLiteral("updates.keys"),
                                   QStringLiteral("orvane-keys.floor")};
const QStringList ReservedSuffixes = {QStringLiteral(".utmp"), QStringLiteral(".New")};
const QStringList ShippedNames = {QStringLiteral("orvane.png")};

} // namespace

QString ReservedPathProblem(const QString& path, const QString& launcherName) {
    const QString name = FileNamePart(path);
    // Equal lengths mean the path has no folder part. The reserved names are refused only there,
    // while the suffixes are refused in every folder, in any case: "a.NEW" fails as well as
    // "a.New".
    const bool topLevel = name.size() == path.size();
    for (const QString& suffix : ReservedSuffixes) {
        if (name.endsWith(suffix, Qt::CaseInsensitive))
            return QStringLiteral("'%1' is a name the launcher keeps for its own working files").arg(path);
    }
    // names compare without regard to case: a folder copied from Windows may hold any spelling
    if (topLevel && (name.compare(launcherName, Qt::CaseInsensitive) == 0 ||
                     ReservedNames.contains(name, Qt::CaseInsensitive)))
        return QStringLiteral("'%1' is one of the launcher's own files").arg(path);
    return {};
}

bool IsShippedWithLauncher(const QString& path) {
    return FileNamePart(path).size() == path.size() && ShippedNames.contains(path, Qt::CaseInsensitive);
}

qint64 ArchiveBound(qint64 entrySize) {
    // An entry of 1,000,000 bytes may bring 1,000,000 + 10,000 + 65,536 = 1,075,536; an empty one
    // still gets 65,536 for the archive's own headers.
    return entrySize + entrySize / 100 + 64 * 1024;
}

namespace {
const QString DownloadSuffix = QStringLiteral(".utmp");
const QString StagedSuffix = QStringLiteral(".new.utmp");
} // namespace

InstallFault FaultOf(const Error& error) {
    // The thrown type alone decides, so a new throw in the install path must pick IoError or plain
    // Error with this in mind.
    return dynamic_cast<const IoError*>(&error) != nullptr ? InstallFault::Local : InstallFault::Delivery;
}

QStringList WorkingFileNames(const QString& file) {
    return {file + DownloadSuffix, file + StagedSuffix, ResumeRecordPath(file + DownloadSuffix),
            file + PatchDownloadSuffix, ResumeRecordPath(file + PatchDownloadSuffix)};
}

void RemoveWorkingFiles(const QString& file) {
    for (const QString& path : WorkingFileNames(file))
        RemoveRaw(path);
}

QString PrepareFolder(const QString& gameDir, const QString& relative) {
    QString folder = gameDir;
    const QStringList parts = QString(relative).replace(u'\\', u'/').split(u'/');
    // The last part is the file name and gets no folder: "data\maps\a.pak" makes "data", then
    // "maps" inside it.
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        if (parts[i].isEmpty())
            continue;
        folder = FindCaseInsensitive(folder + parts[i]);
        FileStatus info;
        if (!StatusAt(folder, info)) {
            // Creation is tried only after ENOENT; any other lookup failure raises at once.
            if (errno != ENOENT || (!MakeFolderRaw(folder) && errno != EEXIST))
                throw IoError::fromErrno(
                    QCoreApplication::translate("EntryUpdate", "Cannot create the folder %1").arg(folder),
                    errno);
        } else if (info.kind != NameKind::Folder) {
            throw Error(
                QCoreApplication::translate("EntryUpdate", "'%1' is a link or not a folder").arg(folder));
        }
        folder += u'/';
    }
    return folder;
}

qint64 ArchiveLimit(const FileEntry& entry) {
    return entry.hashes ? entry.hashes->archiveSize : ArchiveBound(entry.size);
}

QString EntryFiles::staged() const {
    return target + StagedSuffix;
}

EntryFiles EntryFilesOfArchive(const QString& archive) {
    // Undoes the suffix PrepareEntryFiles adds, "a.pak.utmp" giving "a.pak". The ending is cut by
    // length without a look at it, so the caller must pass a name built that way.
    return {archive.chopped(DownloadSuffix.size()), archive};
}

EntryFiles PrepareEntryFiles(const FileEntry& entry, const QString& gameDir) {
    const QString folder = PrepareFolder(gameDir, entry.path);
    const QString target = FindCaseInsensitive(folder + entry.fileName());
    FileStatus info;
    // A target that does not exist yet fails the lookup and passes, and so does a link; a folder
    // or a device is refused before anything is fetched onto it.
    if (StatusAt(target, info) && info.kind != NameKind::File && info.kind != NameKind::Link)
        throw Error(QCoreApplication::translate("EntryUpdate", "'%1' is not a plain file").arg(entry.path));
    return {target, target + DownloadSuffix};
}

namespace {

Error ChecksumMismatch(qint64 size, std::uint32_t crc, const FileEntry& entry) {
    return Error(QCoreApplication::translate(
                     "EntryUpdate",
                     "checksum mismatch: its archive holds %1 bytes with CRC-32 %2, the manifest says %3")
                     .arg(size)
                     .arg(CrcText(crc))
                     .arg(entry.crc));
}

} // namespace

EntryInstall InstallEntry(const FileEntry& entry, const EntryFiles& files, bool hashesRequired,
                          const std::atomic<bool>& stop, DownloadDigest* digest, StreamingUnpack* streaming) {
    // Declared first, so these two are destroyed last, after the guards on the staged file, on a
    // return as on a throw.
    const TempFileGuard archiveGone(files.archive);
    const TempFileGuard recordGone(ResumeRecordPath(files.archive));
    const QString staged = files.staged();
    EntryInstall how;
    // the decoders are done with the staged file before anything else touches it
    std::optional<StreamedItem> streamed;
    std::optional<TempFileGuard> streamedGuard;
    if (streaming) {
        streamed = streaming->finish();
        if (streamed)
            streamedGuard.emplace(staged);
        else
            how.notStreamedBecause = streaming->abandonReason();
    }
    RequireHashes(entry.hashes, entry.hashesProblem, hashesRequired);
    const ArchiveHashCheck hashCheck(entry.hashes);
    // This comes before the archive's headers are read or its content unpacked. A file streamed
    // earlier is only a candidate until it passes; false is taken as a stop request.
    if (!hashCheck.checkArchiveFile(files.archive, stop, digest))
        throw Error(QStringLiteral("stopped"));

    // Empty without hashes, and also when the hashes give no file size.
    const std::optional<qint64> maxBytes = entry.hashes ? entry.hashes->fileSize : std::nullopt;
    if (streamed) {
        // An empty text accepts the streamed file. Any other is kept as the reason and leads to
        // the full unpack below, not to an error.
        how.notStreamedBecause = StreamedItemProblem(files.archive, entry.fileName(), maxBytes, *streamed);
        if (how.notStreamedBecause.isEmpty()) {
            // the archive is the signed one and its headers describe what was decoded: its content is
            // what it is, and a mismatch is the entry's
            if (CrcText(streamed->crc) != entry.crc)
                throw ChecksumMismatch(streamed->size, streamed->crc, entry);
            hashCheck.requireFile(streamed->sha256Hex);
            streamedGuard->renameTo(files.target);
            how.streamed = true;
            return how;
        }
        // Let go before the same name is used again, so that stagedGuard alone answers for the
        // newly unpacked file.
        streamedGuard.reset();
    }

    RemoveRaw(staged);
    TempFileGuard stagedGuard(staged);
    // the size field is the archive's, for the gauge: the file is known by its checksums alone
    const UnpackedFile unpacked = UnpackSingleItem(files.archive, entry.fileName(), maxBytes, staged, &stop);
    if (CrcText(unpacked.crc) != entry.crc)
        throw ChecksumMismatch(unpacked.size, unpacked.crc, entry);
    if (!hashCheck.checkFile(staged, stop))
        throw Error(QStringLiteral("stopped"));
    stagedGuard.renameTo(files.target);
    return how;
}

} // namespace orvane
