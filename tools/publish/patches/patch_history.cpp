/*
 * Keeps replaced archives on disk and makes patches from them to the new versions. KeepInHistory
 * has to run while the old archive is still in place; MakePatches later reads what was kept, thins
 * it out and stores patches as objects, and PruneHistory clears archives no longer published. The
 * functions share no state but the folder layout, in which the archive's path is a folder and the
 * SHA-256 of the held file is the file name. `outDir` is joined to relative paths as it is, so it
 * must end with a slash.
 */
#include "tools/publish/patches/patch_history.h"

#include "tools/publish/job/stopped.h"
#include "tools/publish/objects/objects.h"
#include "tools/publish/patches/patch_maker.h"
#include "update/archive/unpack.h"
#include "update/crypto/sha256.h"
#include "util/errors.h"
#include "util/temp_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace orvane::publish {

const QString HistoryFolder = QStringLiteral("history/");
const QString PatchesFolder = QStringLiteral("patches/");

namespace {

// The largest earlier version a patch is made from: its item is unpacked to a temporary file first.
constexpr qint64 MaxVersionBytes = qint64(4) << 30;

// The archive's extension stays in the folder name: "a/b.7z" is kept under "history/a/b.7z/".
// PruneHistory cuts the same path out again, so the two must change together.
QString HistoryOf(const QString& outDir, const QString& archive) {
    return outDir + HistoryFolder + archive + u'/';
}

void MakePath(const QString& folder) {
    if (!QDir().mkpath(folder))
        throw IoError(QCoreApplication::translate("PatchHistory", "Cannot create the folder %1").arg(folder));
}

// The earlier versions kept for an archive, newest first.
QFileInfoList Versions(const QString& outDir, const QString& archive) {
    QDir folder(HistoryOf(outDir, archive));
    // The order is by modification time. A hard link carries the time of the archive itself, not
    // of the moment it was kept.
    QFileInfoList versions = folder.entryInfoList({QStringLiteral("*.7z")}, QDir::Files, QDir::Time);
    return versions;
}

// Leaves `root` itself in place. The folders are collected before the first is removed, and a
// child's path is longer than its parent's, so sorting by length empties parents in time.
void RemoveEmptyFolders(const QString& root) {
    QDirIterator it(root, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    QStringList folders;
    while (it.hasNext())
        folders << it.next();
    // deepest first
    std::sort(folders.begin(), folders.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    // rmdir refuses a folder that still holds something; that failure is ignored on purpose, as it
    // is what spares folders in use.
    for (const QString& folder : folders)
        QDir().rmdir(folder);
}

} // namespace

// Does nothing when no hash is known or no archive is in place, as for a file published for the
// first time.
void KeepInHistory(const QString& outDir, const QString& archive, const QByteArray& fileSha256) {
    const QString current = outDir + archive;
    if (fileSha256.isEmpty() || !QFileInfo(current).isFile())
        return;
    const QString folder = HistoryOf(outDir, archive);
    MakePath(folder);
    // A hard link is tried first and a copy only where linking fails, for example on a file system
    // without hard links. Only when both fail is it an error.
    const QString kept = folder + QString::fromLatin1(fileSha256) + QStringLiteral(".7z");
    // The name is the hash of the content, so this version is already held, even if it was packed
    // differently.
    if (QFileInfo::exists(kept))
        return;
    // the archive's bytes stay shared with the one in place until a new archive replaces it
    if (::link(QFile::encodeName(current).constData(), QFile::encodeName(kept).constData()) != 0 &&
        !QFile::copy(current, kept))
        throw IoError(
            QCoreApplication::translate("PatchHistory", "Cannot keep %1 in %2").arg(archive, folder));
}

std::vector<PatchEntry> MakePatches(const QString& outDir, const std::vector<PatchJob>& jobs, int history,
                                    int level, const std::atomic<bool>* stop) {
    std::vector<PatchEntry> patches;
    QTemporaryDir scratch;
    if (!scratch.isValid())
        throw IoError(
            QCoreApplication::translate("PatchHistory", "Cannot make a temporary folder for patches"));
    for (const PatchJob& job : jobs) {
        const QFileInfoList versions = Versions(outDir, job.archive);
        // `v` is the place in the list, newest first. With `history` 2 and four earlier versions,
        // 0 and 1 may get patches while 2 and 3 are removed.
        for (qsizetype v = 0; v < versions.size(); ++v) {
            // Checked between versions, so a patch already being made is finished first. Objects
            // stored until then stay in the folder.
            if (stop != nullptr && stop->load())
                throw StoppedError(0, 0);
            const QString version = versions[v].absoluteFilePath();
            const QByteArray sourceSha = versions[v].completeBaseName().toLatin1();
            // older than the releases kept, or the new version itself: no patch, and no history
            if (v >= history || sourceSha == job.fileSha256 || !IsSha256Hex(sourceSha)) {
                // This also deletes any .7z here whose base name is not a SHA-256, so nothing else
                // should be put in these folders.
                QFile::remove(version);
                continue;
            }
            // One scratch name serves all versions; it is cleared before each unpacking, and the
            // guard removes the file on `continue` and exceptions too.
            const QString earlier = scratch.filePath(QStringLiteral("earlier"));
            QFile::remove(earlier);
            TempFileGuard earlierGone(earlier);
            UnpackSingleItem(version, job.itemName, MaxVersionBytes, earlier);
            const std::optional<QByteArray> patch = MakePatch(earlier, job.source, level);
            // For an archive of 1000 bytes a patch of 599 is kept and one of 600 is not. The
            // earlier version stays in the history either way.
            if (!patch || double(patch->size()) >= PatchWorthwhileShare * double(job.archiveSize))
                continue;
            PatchEntry entry;
            entry.entryKey = job.entryKey;
            entry.sourceSha256 = sourceSha;
            entry.size = patch->size();
            entry.sha256 = Sha256::of(*patch).toHex();
            // named by its own hash: a patch once served is never overwritten, and caches keep it
            entry.path = ObjectPath(ObjectsFolder, entry.sha256, QStringLiteral(".zst"));
            // Stored before its entry is added, so the returned list names no patch that failed to
            // be written.
            PutObjectBytes(outDir, entry.path, *patch);
            patches.push_back(std::move(entry));
        }
    }
    return patches;
}

void PruneHistory(const QString& outDir, const QStringList& published) {
    QSet<QString> archives(published.begin(), published.end());
    // Hidden files are included, since one left behind would keep its folder from being removed.
    QDirIterator history(outDir + HistoryFolder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    const QString historyRoot = outDir + HistoryFolder;
    while (history.hasNext()) {
        const QString file = history.next();
        // From "<outDir>history/a/b.7z/<hash>.7z" this gives "a/b.7z", the form `published` uses.
        // A file directly in the history folder gives an empty path.
        const QString archive = QFileInfo(file).path().mid(historyRoot.size());
        if (!archives.contains(archive))
            QFile::remove(file);
    }
    RemoveEmptyFolders(historyRoot);
}

} // namespace orvane::publish
