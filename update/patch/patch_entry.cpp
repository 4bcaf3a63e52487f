/*
 * Brings an installed file to the manifest's version from a patch instead of the whole archive.
 * PatchForLocalFile hashes the local file and looks for a patch made from exactly that version;
 * InstallFromPatch checks the downloaded patch, lets ApplyPatch build the result beside the target
 * and renames it into place. Both need the entry's signed hashes and size, and both pass the stop
 * flag to the hashing.
 */
#include "update/patch/patch_entry.h"

#include "update/crypto/sha256.h"
#include "update/net/resume_record.h"
#include "update/patch/patch_apply.h"
#include "util/errors.h"
#include "util/temp_file.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace orvane {

const QString PatchDownloadSuffix = QStringLiteral(".patch.utmp");

namespace {
// where a rebuilt file waits for its check, as an unpacked one does
const QString StagedSuffix = QStringLiteral(".new.utmp");
} // namespace

std::optional<PatchEntry> PatchForLocalFile(const FileEntry& entry, const std::vector<PatchEntry>& patches,
                                            const QString& localFile, const std::atomic<bool>& stop) {
    // the rebuilt file's size must be known beforehand: only a list that signs it offers patches
    if (patches.empty() || !entry.hashes || !entry.hashes->fileSize)
        return std::nullopt;
    // isFile() follows links, so a link to a plain file is refused by isSymLink() alone.
    const QFileInfo info(localFile);
    if (!info.exists() || info.isSymLink() || !info.isFile())
        return std::nullopt;
    QByteArray local;
    try {
        local = Sha256OfFile(localFile, &stop);
    } catch (const Error&) {
        return std::nullopt; // unreadable: the archive brings the file whole
    }
    // A patch of another entry is passed over even when its source hash is equal.
    for (const PatchEntry& patch : patches) {
        if (patch.usable() && patch.entryKey == entry.key() && patch.sourceSha256 == local)
            return patch;
    }
    return std::nullopt;
}

bool InstallFromPatch(const FileEntry& entry, const PatchEntry& patch, const QString& target,
                      const QString& patchFile, const std::atomic<bool>& stop) {
    const TempFileGuard patchGone(patchFile);
    const TempFileGuard recordGone(ResumeRecordPath(patchFile));
    if (!entry.hashes || !entry.hashes->fileSize)
        throw Error(QCoreApplication::translate(
            "PatchEntry", "the entry has no signed hashes and size to check a patch's result against"));
    const qint64 patchSize = QFileInfo(patchFile).size();
    if (patchSize != patch.size)
        throw Error(QCoreApplication::translate("PatchEntry", "patch %1 has %2 bytes, the manifest says %3")
                        .arg(patch.path)
                        .arg(patchSize)
                        .arg(patch.size));
    const QByteArray patchHash = Sha256OfFile(patchFile, &stop);
    // Asked before the hashes are compared, so that a stop ends in false and not in a mismatch
    // error.
    if (stop.load())
        return false;
    if (patchHash != patch.sha256)
        throw Error(
            QCoreApplication::translate("PatchEntry", "patch %1 does not match its SHA-256").arg(patch.path));

    const QString staged = target + StagedSuffix;
    // ApplyPatch refuses an existing output, so a file left by an interrupted run has to go first.
    RemoveRaw(staged);
    const QByteArray result = ApplyPatch(target, patchFile, staged, *entry.hashes->fileSize);
    // Guards the staged file only from here on: when ApplyPatch throws, it has removed its output
    // itself.
    TempFileGuard stagedGuard(staged);
    if (stop.load())
        return false;
    if (result != entry.hashes->fileSha256)
        throw Error(QCoreApplication::translate(
                        "PatchEntry", "the file rebuilt by patch %1 does not match its signed SHA-256")
                        .arg(patch.path));
    stagedGuard.renameTo(target);
    return true;
}

} // namespace orvane
