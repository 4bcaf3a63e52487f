/*
 * Checks an update folder, on disk or on a server, against what the launcher needs from it.
 * OpenCheckTarget locates the manifest and pairs it with an ArchiveSource, which hides where
 * archives come from. CheckManifest parses the manifest and goes through release, entries,
 * removals, patches and hosts setting, fetching files through that source. Faults of the update
 * folder are collected as texts in the CheckReport, so one run can show many; exceptions serve for
 * a stop or for work the checker itself cannot do. A remote source reuses one scratch file, so a
 * fetched path holds its content only until the next fetch.
 */
#include "tools/publish/check/checker.h"

#include "tools/publish/build/rules.h"
#include "tools/publish/check/fetch.h"
#include "tools/publish/job/build_progress.h"
#include "tools/publish/job/stopped.h"
#include "update/archive/archive_reader.h"
#include "update/archive/unpack.h"
#include "update/crypto/crc.h"
#include "update/crypto/sha256.h"
#include "update/install/entry_update.h"
#include "update/manifest/key_list.h"
#include "update/manifest/key_trust.h"
#include "update/manifest/manifest.h"
#include "update/manifest/manifest_trust.h"
#include "update/manifest/object_path.h"
#include "update/patch/patch_apply.h"
#include "util/address.h"
#include "util/errors.h"
#include "util/game_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <optional>

namespace orvane::publish {

namespace {

const QString ManifestName = QString::fromLatin1(Manifest::FileName);
// 1 MiB, the size of the buffer through which archive content is read.
constexpr std::size_t ChunkSize = 1 << 20;
// what the launcher fetches of a manifest at most
constexpr qint64 ManifestBound = qint64(16) << 20;

// What the launcher shows when there is no manifest, in the words (and language) it uses.
QString ManifestMissingText() {
    return QCoreApplication::translate("UpdateSession", "ERROR: LST file not found");
}

// Returns the path of the file in the update folder itself, without a copy, so callers must not
// change or delete what they are given. The size limit is ignored, as nothing is transferred.
class LocalArchives final : public ArchiveSource {
public:
    explicit LocalArchives(QString base) : base_(std::move(base)) {}
    QString fetch(const QString& relative, qint64, QString& why) override {
        const QString path = base_ + relative;
        if (QFileInfo(path).isFile())
            return path;
        why = QCoreApplication::translate("Checker", "is missing");
        return {};
    }

private:
    // Must end in a slash, because relative paths are appended to it as they are.
    QString base_;
};

// What an archive's HTTP error status means for the launcher, which asks no more from that server after
// 403, 404 and 410.
QString FetchRefusal(long status) {
    if (status == 404 || status == 410)
        return QCoreApplication::translate("Checker", "is missing (HTTP %1)").arg(status);
    if (status == 403)
        return QCoreApplication::translate("Checker",
                                           "is refused by the server (HTTP 403): its permissions do not let "
                                           "players read it");
    return QCoreApplication::translate("Checker", "cannot be fetched (HTTP %1)").arg(status);
}

// Each fetch overwrites the same scratch file, so a path returned earlier then holds other
// content. A caller that needs two files at once has to copy the first, as PatchProblem does. Both
// the base address and the scratch folder must end in a slash.
class RemoteArchives final : public ArchiveSource {
public:
    RemoteArchives(QString baseUrl, QString scratch, const std::atomic<bool>* stop)
        : baseUrl_(std::move(baseUrl)), scratch_(std::move(scratch)), stop_(stop) {}
    QString fetch(const QString& relative, qint64 maxBytes, QString& why) override {
        // one archive on disk at a time, whatever the size of the update folder
        const QString path = scratch_ + QStringLiteral("archive.7z");
        try {
            const long status = FetchToFile(baseUrl_ + relative, path, maxBytes, stop_);
            if (status >= 400) {
                // An HTTP error becomes an empty path with the reason in `why`, as a missing local
                // file does, so the caller can report it and go on with the next entry.
                why = FetchRefusal(status);
                return {};
            }
        } catch (const StoppedError&) {
            // A stop has to leave this method as an exception. Without this handler ahead of the
            // general one it could be reported as a failed fetch, and the check would go on.
            throw;
        } catch (const Error& e) {
            why = QCoreApplication::translate("Checker", "cannot be fetched: %1").arg(e.message());
            return {};
        }
        return path;
    }
    // Makes PatchProblem pass over an old version it cannot fetch, since a server may keep its
    // history folder from players.
    bool historyMayBeHidden() const override { return true; }

private:
    QString baseUrl_;
    QString scratch_;
    // Borrowed from the caller, so the flag must outlive this object.
    const std::atomic<bool>* stop_;
};

// The CRC-32 is compared as text, so the form matters as much as the number: a listed 0123 never
// equals the computed 123.
void CheckCrcField(const QString& crc, CheckedEntry& entry) {
    if (!IsMatchableCrcText(crc))
        entry.problems.append(QCoreApplication::translate(
                                  "Checker", "crc '%1' never equals a computed CRC-32 (unsigned decimal, no "
                                             "leading zero, at most 4294967295): fetched at every check")
                                  .arg(crc));
}

// What the archive at `relative` holds, checked against what the entry says: the launcher's unpacker
// takes exactly one regular item with exactly the name `itemName`.
// The archive file against its signed size and SHA-256.
void CheckArchiveHashes(const QString& file, const QString& relative, const SignedHashes& hashes,
                        CheckedEntry& entry) {
    // The size is compared first because it costs no read. Files of different size cannot be the
    // same bytes, so a mismatch is reported alone and the hashing is skipped.
    const qint64 size = QFileInfo(file).size();
    if (size != hashes.archiveSize) {
        entry.problems.append(
            QCoreApplication::translate("Checker", "archive %1 is %2 bytes, the signed list says %3")
                .arg(relative, QString::number(size), QString::number(hashes.archiveSize)));
        return;
    }
    const QByteArray digest = Sha256OfFile(file);
    if (digest != hashes.archiveSha256)
        entry.problems.append(
            QCoreApplication::translate("Checker", "archive %1 has SHA-256 %2, the signed list says %3")
                .arg(relative, QString::fromLatin1(digest), QString::fromLatin1(hashes.archiveSha256)));
}

// Goes from the outside in: fetch the archive, compare the file with its signed hashes, then
// unpack it and compare the content. A failed fetch, an unreadable archive or a wrong set of items
// ends the check, since nothing further can be compared. The CRC-32, size and SHA-256 of the
// content are tested separately, so one archive can add several problems.
void CheckArchive(ArchiveSource& archives, const QString& relative, const QString& itemName,
                  const QString& crc, qint64 size, const std::optional<SignedHashes>& hashes,
                  const QString& hashesProblem, CheckedEntry& entry) {
    if (!hashesProblem.isEmpty())
        entry.problems.append(hashesProblem);
    QString why;
    // The limit for the transfer is derived from the size the manifest states, so a much larger
    // file on the server is not taken in whole.
    const QString file = archives.fetch(relative, ArchiveBound(size), why);
    if (file.isEmpty()) {
        entry.problems.append(QCoreApplication::translate("Checker", "archive %1 %2").arg(relative, why));
        return;
    }
    // A mismatch here does not end the check: the content is still read, and the report can tell
    // what the archive really holds.
    if (hashes)
        CheckArchiveHashes(file, relative, *hashes, entry);
    QByteArray itemSha256;
    QStringList names;
    QString refusal; // why the first item cannot be taken as a file
    std::optional<UnpackedFile> content;
    try {
        ArchiveReader reader(file);
        const auto buffer = std::make_unique_for_overwrite<char[]>(ChunkSize);
        while (const std::optional<ArchiveItemInfo> item = reader.next()) {
            names.append(item->name);
            // Items after the first are not read, only named, so that the message can list
            // everything the archive holds.
            if (names.size() > 1)
                continue;
            refusal = RegularFileProblem(*item);
            // A first item that is no regular file, or has another name, is not read and leaves
            // `content` unset; the tests after the loop then choose the message. Letter case in
            // the name is ignored.
            if (!refusal.isEmpty() || item->name.compare(itemName, Qt::CaseInsensitive) != 0)
                continue;
            // One pass gives the CRC-32, the SHA-256 and the size, so the item never has to fit in
            // memory as a whole. The CRC-32 starts with all bits set and is inverted after the
            // last block.
            std::uint32_t running = 0xFFFFFFFFu;
            UnpackedFile read;
            Sha256 sha;
            while (const std::size_t got = reader.read(buffer.get(), ChunkSize)) {
                running = UpdateCRC32(running, buffer.get(), got);
                sha.add(QByteArrayView(buffer.get(), qsizetype(got)));
                read.size += qint64(got);
            }
            read.crc = ~running;
            itemSha256 = sha.finishHex();
            content = read;
        }
    } catch (const ArchiveError& e) {
        entry.problems.append(
            QCoreApplication::translate("Checker", "archive %1 is not a readable 7z archive: %2")
                .arg(relative, e.message()));
        return;
    }
    // The three tests go from refusal through count to name. An archive with a folder first and a
    // file after it is therefore reported for the folder, not for holding two items.
    if (!refusal.isEmpty()) {
        entry.problems.append(
            QCoreApplication::translate("Checker", "archive %1: %2: the launcher refuses it")
                .arg(relative, refusal));
        return;
    }
    if (names.size() > 1) {
        entry.problems.append(
            QCoreApplication::translate("Checker",
                                        "archive %1 holds %2 instead of %3 alone: the launcher refuses it")
                .arg(relative, names.join(QStringLiteral(", ")), itemName));
        return;
    }
    // Reached with no item at all, reported as "nothing", or with a single regular file under
    // another name.
    if (!content) {
        entry.problems.append(
            QCoreApplication::translate("Checker", "archive %1 holds %2 instead of %3")
                .arg(relative,
                     names.isEmpty() ? QCoreApplication::translate("Checker", "nothing") : names.first(),
                     itemName));
        return;
    }
    if (CrcText(content->crc) != crc)
        entry.problems.append(QCoreApplication::translate(
                                  "Checker", "archive %1 holds content with CRC-32 %2, the manifest says %3")
                                  .arg(relative, CrcText(content->crc), crc));
    // the size field is the archive's, for the gauge; the file's own size is signed apart
    if (hashes && hashes->fileSize && content->size != *hashes->fileSize)
        entry.problems.append(
            QCoreApplication::translate("Checker", "archive %1 holds %2 bytes, the signed list says %3")
                .arg(relative, QString::number(content->size), QString::number(*hashes->fileSize)));
    // `content` and `itemSha256` are set together, so the digest is filled in whenever this point
    // is reached.
    if (hashes && itemSha256 != hashes->fileSha256)
        entry.problems.append(
            QCoreApplication::translate("Checker",
                                        "archive %1 holds content with SHA-256 %2, the signed list says %3")
                .arg(relative, QString::fromLatin1(itemSha256), QString::fromLatin1(hashes->fileSha256)));
}

// The immutable object that launchers reading objects fetch instead of the legacy archive: it must be
// there with the signed size and SHA-256, which also make it the bytes the legacy archive was checked as.
void CheckObject(ArchiveSource& archives, const ManifestRelease& release,
                 const std::optional<SignedHashes>& hashes, const QString& legacyPath, CheckedEntry& entry) {
    // Without an object for launchers to fetch there is nothing to check. The code below reads
    // `hashes` without a test of its own, so FromObjects may be true only when they are set.
    if (!FromObjects(release, hashes))
        return;
    const QString relative = ArchiveSourcePath(release, hashes, legacyPath);
    QString why;
    // The signed size itself is the limit, so a longer object cannot be taken in whole. The object
    // is not unpacked: with the same SHA-256 as the legacy archive, it would only give the same
    // content again.
    const QString file = archives.fetch(relative, hashes->archiveSize, why);
    if (file.isEmpty()) {
        entry.problems.append(QCoreApplication::translate("Checker", "object %1 %2").arg(relative, why));
        return;
    }
    CheckArchiveHashes(file, relative, *hashes, entry);
}

// A list that expires sooner than this is reported, so that it is signed again in time.
constexpr qint64 ExpiryWarningSeconds = qint64(7) * 24 * 3600;

// The key list beside the manifest, as a launcher fetches it when no root key signed the manifest.
QByteArray FetchKeyList(ArchiveSource& archives) {
    const QString name = QString::fromLatin1(KeyList::FileName);
    QString why;
    // A list that cannot be fetched raises Error, because this function runs as a callback of
    // CheckSignatures and has no report to write to.
    const QString path = archives.fetch(name, KeyList::MaxBytes, why);
    if (path.isEmpty())
        throw Error(QStringLiteral("%1 %2").arg(name, why));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("%1: %2").arg(name, file.errorString()));
    // Reads up to one byte past the limit, so a list that is too long shows up as longer than
    // MaxBytes instead of being cut to a length that looks allowed.
    return file.read(KeyList::MaxBytes + 1);
}

// The key list that vouched for the manifest's signer: its keys and their expiry, and a warning for each
// one that expires within a week or before the manifest does.
void ReportKeyList(const TrustedKeyList& trusted, const QByteArray& signer, const ManifestRelease& release,
                   const QDateTime& now, CheckReport& report) {
    // Every key of the list gets a line, whether expired or not, and the one that signed this
    // manifest is marked.
    report.keyList << QCoreApplication::translate("Checker", "serial %1, signed by root key %2")
                          .arg(trusted.list.serial)
                          .arg(QString::fromLatin1(trusted.rootId));
    for (const ListedKey& listed : trusted.list.keys) {
        const QString id = QString::fromLatin1(listed.key.id());
        const QString until = ManifestTimeText(listed.expires);
        report.keyList << (listed.key.id() == signer
                               ? QCoreApplication::translate("Checker",
                                                             "key %1 until %2, signed this manifest")
                               : QCoreApplication::translate("Checker", "key %1 until %2"))
                              .arg(id, until);
        // A key that has already expired appears in the list above but gets no warning.
        if (listed.expires < now)
            continue;
        // A key that expires in 5 days is warned about whoever uses it, since 7 days before its
        // expiry already lies in the past. One with 30 days left is warned about only if it signed
        // this manifest and the manifest is valid for longer. The else keeps this to one warning
        // per key.
        if (listed.expires.addSecs(-ExpiryWarningSeconds) < now)
            report.warnings.append(
                QCoreApplication::translate("Checker",
                                            "key list: key %1 expires at %2, in less than 7 days: list it "
                                            "again (orvane-publish keys)")
                    .arg(id, until));
        else if (listed.key.id() == signer && release.expires && listed.expires < *release.expires)
            report.warnings.append(
                QCoreApplication::translate("Checker",
                                            "key list: key %1 expires at %2, before the manifest it signed: "
                                            "launchers refuse the manifest from then on")
                    .arg(id, until));
    }
}

// The signature, the release and the expiry: problems go to the report, the summary to its release line.
void CheckRelease(const Manifest& manifest, const std::vector<PublicKey>& keys, ArchiveSource& archives,
                  const QDateTime& now, CheckReport& report) {
    // These are the key ids the manifest claims. They go into the summary whether or not a
    // signature holds; only the check below adds "signature verified".
    QStringList ids;
    for (const ManifestSignature& signature : manifest.signature.signatures)
        ids << QString::fromLatin1(signature.keyId);
    const ManifestRelease& release = manifest.release;
    QStringList summary;
    summary << (release.serial ? QCoreApplication::translate("Checker", "serial %1").arg(*release.serial)
                               : QCoreApplication::translate("Checker", "no serial"));
    if (release.expires)
        summary
            << QCoreApplication::translate("Checker", "expires %1").arg(ManifestTimeText(*release.expires));
    summary << (ids.isEmpty() ? QCoreApplication::translate("Checker", "unsigned")
                              : QCoreApplication::translate("Checker", "signed by %1").arg(ids.join(u' ')));
    // With keys, the manifest is held to what a launcher with keys demands: a valid signature,
    // format 1 and a serial. Without keys no signature can be verified, so only a problem found
    // while parsing the signature is reported.
    if (!keys.empty()) {
        // The key list is handed over as a callback, so it is fetched only if CheckSignatures asks
        // for it.
        const SignatureCheck check = CheckSignatures(
            manifest.signature, keys, {}, [&archives] { return FetchKeyList(archives); }, now);
        if (!check.problem.isEmpty()) {
            report.problems.append(
                QCoreApplication::translate("Checker", "signature: %1").arg(check.problem));
        } else if (check.keyList) {
            summary << QCoreApplication::translate("Checker", "signature verified (key %1 of the key list)")
                           .arg(QString::fromLatin1(check.keyId));
            // Runs only when the key list vouched for the signer, so signer and list belong
            // together here.
            ReportKeyList(*check.keyList, check.keyId, release, now, report);
        } else {
            summary << QCoreApplication::translate("Checker", "signature verified (root key %1)")
                           .arg(QString::fromLatin1(check.keyId));
        }
        if (release.format != 1 || !release.serial)
            report.problems.append(QCoreApplication::translate(
                "Checker", "release: no format 1 with a serial: launchers with keys refuse it"));
    } else if (!manifest.signature.problem.isEmpty()) {
        report.problems.append(
            QCoreApplication::translate("Checker", "signature: %1").arg(manifest.signature.problem));
    }
    if (!release.problem.isEmpty())
        report.problems.append(QCoreApplication::translate("Checker", "release: %1").arg(release.problem));
    // The allowance is added to the expiry, so a list that expired less than ExpirySkewSeconds ago
    // is not yet a problem. It falls through to the second test and gives a warning, as does a
    // list with 3 days left; one with 8 days left gives neither.
    if (release.expires && release.expires->addSecs(ExpirySkewSeconds) < now)
        report.problems.append(QCoreApplication::translate(
                                   "Checker", "expiry: the list expired at %1: launchers with keys refuse it")
                                   .arg(ManifestTimeText(*release.expires)));
    else if (release.expires && release.expires->addSecs(-ExpiryWarningSeconds) < now)
        report.warnings.append(
            QCoreApplication::translate("Checker", "expiry: the list expires at %1, in less than 7 days: "
                                                   "sign it again (orvane-publish sign)")
                .arg(ManifestTimeText(*release.expires)));
    if (!manifest.hasHashes && !keys.empty())
        report.problems.append(QCoreApplication::translate(
            "Checker", "no [sha256] section: launchers with keys refuse every entry"));
    report.release = summary.join(QStringLiteral(", "));
}

// The switch has no default label, so a compiler can point out a list that is added later; until
// it gets a case, it would be shown as "neither".
QString ListName(EntryList list) {
    switch (list) {
    case EntryList::Startup:
        return QStringLiteral("start-up");
    case EntryList::FullCheck:
        return QStringLiteral("full check");
    case EntryList::Neither:
        break;
    }
    return QStringLiteral("neither");
}

// A file the launcher keeps for itself, or one it writes with the player's choices.
void CheckLauncherFile(const FileEntry& file, CheckedEntry& entry) {
    // The reserved path is tested first, and the settings test is skipped when it applies: an
    // entry the launcher refuses is not written, so it cannot replace settings either. Entries on
    // neither list do not reach the settings warning, as no check fetches them.
    if (const QString reserved = ReservedPathProblem(file.path, QStringLiteral("orvane"));
        !reserved.isEmpty())
        entry.problems.append(
            QCoreApplication::translate("Checker", "%1: the launcher refuses the entry").arg(reserved));
    else if (file.list != EntryList::Neither && IsGameOptionFile(file.path))
        entry.problems.append(QCoreApplication::translate(
            "Checker", "the launcher writes the player's settings to this file: every check replaces them "
                       "with the published one"));
}

// An entry that is not usable returns at once with its parsing problem and an empty path, because
// its other fields may not mean anything. For a usable one each check adds its own problems, so a
// bad CRC field does not hide a missing archive.
CheckedEntry CheckFileEntry(const FileEntry& file, const ManifestRelease& release, ArchiveSource& archives) {
    CheckedEntry entry;
    entry.key = file.key();
    entry.list = ListName(file.list);
    if (!file.usable()) {
        entry.problems.append(
            QCoreApplication::translate(
                "Checker", "%1: the launcher does not use this entry, so the file is never updated")
                .arg(file.problem));
        return entry;
    }
    entry.path = file.path;
    if (file.fieldCount > 4)
        entry.problems.append(
            QCoreApplication::translate("Checker",
                                        "more than four fields in '%1': the launcher takes '%2' as the path")
                .arg(file.value, file.path));
    CheckCrcField(file.crc, entry);
    CheckLauncherFile(file, entry);
    // An entry on neither list has its fields checked, but its archive is not fetched.
    // CheckManifest counts the archives by the same condition, so the two must change together.
    if (file.list != EntryList::Neither) {
        CheckArchive(archives, file.archivePath(), file.fileName(), file.crc, file.size, file.hashes,
                     file.hashesProblem, entry);
        CheckObject(archives, release, file.hashes, file.archivePath(), entry);
    }
    return entry;
}

// Follows the steps of CheckFileEntry with two differences: the self entry belongs to no list, so
// its archive is fetched whenever the entry is usable, and the item inside must carry
// deliveredName() instead of the listed name.
CheckedEntry CheckSelfEntry(const SelfEntry& self, const ManifestRelease& release, ArchiveSource& archives) {
    CheckedEntry entry;
    entry.key = QStringLiteral("IAM");
    entry.list = QStringLiteral("self");
    if (!self.usable()) {
        entry.problems.append(
            QCoreApplication::translate(
                "Checker", "%1: the launcher does not use the self entry, so it never updates itself")
                .arg(self.problem));
        return entry;
    }
    entry.path = self.name;
    if (self.fieldCount > 3)
        entry.problems.append(
            QCoreApplication::translate("Checker",
                                        "more than three fields in '%1': the launcher takes '%2' as the name")
                .arg(self.value, self.name));
    CheckCrcField(self.crc, entry);
    CheckArchive(archives, self.archivePath(), self.deliveredName(), self.crc, self.size, self.hashes,
                 self.hashesProblem, entry);
    CheckObject(archives, release, self.hashes, self.archivePath(), entry);
    return entry;
}

// Fetches nothing: it tests the entry's own fields and looks for the same path among the published
// files, which is why it needs the whole manifest.
CheckedEntry CheckRemovedEntry(const RemovedEntry& removed, const Manifest& manifest) {
    CheckedEntry entry;
    entry.key = removed.key();
    entry.list = QStringLiteral("removed");
    if (!removed.usable()) {
        entry.problems.append(
            QCoreApplication::translate(
                "Checker", "%1: the launcher ignores this entry, so the file stays on players' disks")
                .arg(removed.problem));
        return entry;
    }
    entry.path = removed.path;
    if (!IsMatchableCrcText(removed.crc))
        entry.problems.append(
            QCoreApplication::translate("Checker",
                                        "crc '%1' never equals a computed CRC-32: the launcher never deletes "
                                        "the file")
                .arg(removed.crc));
    const bool published =
        std::any_of(manifest.files.begin(), manifest.files.end(), [&](const FileEntry& file) {
            // Letter case is ignored, so removing Data.bin while data.bin is published counts as
            // the same file.
            return file.path.compare(removed.path, Qt::CaseInsensitive) == 0;
        });
    if (published)
        entry.problems.append(
            QCoreApplication::translate("Checker", "the file is published too: the launcher keeps it"));
    return entry;
}

} // namespace

// Warnings do not count: a report whose only finding is a list that expires in 3 days still gives
// true.
bool CheckReport::clean() const {
    return problems.isEmpty() && std::all_of(entries.begin(), entries.end(),
                                             [](const CheckedEntry& e) { return e.problems.isEmpty(); });
}

// A target with "://" after its first character is an address, and anything else a local path to
// the folder or to the manifest. For an address the manifest is downloaded here; for a path
// nothing is opened, and a missing file is left for CheckManifest to report.
CheckTarget OpenCheckTarget(const QString& target, const std::atomic<bool>* stop) {
    CheckTarget result;
    const qsizetype scheme = target.indexOf(QStringLiteral("://"));
    if (scheme > 0) {
        const QString name = target.left(scheme).toLower();
        if (name != u"http" && name != u"https")
            throw Error(
                QCoreApplication::translate("Checker", "Only http and https addresses can be checked, not %1")
                    .arg(target));
        // an address ending in "/" is the update folder; otherwise it names the manifest itself
        const QString base = target.left(target.lastIndexOf(u'/') + 1);
        const QString manifestUrl = target.endsWith(u'/') ? target + ManifestName : target;
        auto scratch = std::make_shared<QTemporaryDir>();
        if (!scratch->isValid())
            throw Error(QCoreApplication::translate("Checker", "Cannot create a temporary folder"));
        const QString dir = scratch->path() + u'/';
        result.manifestFile = dir + ManifestName;
        const long status = FetchToFile(manifestUrl, result.manifestFile, ManifestBound, stop);
        // An HTTP error is stored instead of raised, and the rest of the target is still filled
        // in, so a caller has to look at manifestProblem before it relies on manifestFile.
        if (status >= 400)
            result.manifestProblem = QCoreApplication::translate(
                                         "Checker", "the server answered HTTP %1 for %2: the launcher shows "
                                                    "\"%3\" and updates nothing")
                                         .arg(status)
                                         .arg(manifestUrl, ManifestMissingText());
        result.archives = std::make_unique<RemoteArchives>(base, dir, stop);
        result.scratchDir = dir;
        // QTemporaryDir deletes its folder when destroyed. Sharing ownership with the result keeps
        // the manifest and the fetched archives on disk for as long as a copy of this pointer
        // lives.
        result.keepAlive = scratch;
        return result;
    }
    const QFileInfo info(target);
    if (info.isDir()) {
        result.manifestFile = QDir(target).filePath(ManifestName);
    } else {
        result.manifestFile = target;
    }
    // The archives are looked for beside the manifest, whichever form the target had. scratchDir
    // stays empty for a local target, which is how MirrorArchives recognises one.
    result.archives = std::make_unique<LocalArchives>(QFileInfo(result.manifestFile).absolutePath() + u'/');
    return result;
}

// Works in the scratch folder of `target`, so the target must outlive the result. The mirror
// writes to the same archive.7z as the target's own archives, so the two must be used one after
// the other, not at the same time.
std::unique_ptr<ArchiveSource> MirrorArchives(const CheckTarget& target, const QString& mirrorUrl,
                                              const std::atomic<bool>* stop) {
    if (target.scratchDir.isEmpty())
        throw Error(QCoreApplication::translate(
            "Checker", "Mirrors are checked only for a manifest fetched from an address"));
    return std::make_unique<RemoteArchives>(mirrorUrl.endsWith(u'/') ? mirrorUrl : mirrorUrl + u'/',
                                            target.scratchDir, stop);
}

namespace {

// Why patch `patch` does not rebuild its entry's file from the version it names, or an empty text: the
// patch must be there with its size and SHA-256, the version it applies to must be in the update
// folder's history, and applying it must give the file the entry signs.
QString PatchProblem(const PatchEntry& patch, const Manifest& manifest, ArchiveSource& archives,
                     const QString& scratch) {
    // The manifest is looked at before anything is fetched: the patch must name a usable entry
    // that has both hashes and a file size. Those tests also make it valid to read through the two
    // optionals further down.
    const auto entry = std::find_if(manifest.files.begin(), manifest.files.end(),
                                    [&](const FileEntry& f) { return f.key() == patch.entryKey; });
    if (entry == manifest.files.end() || !entry->usable())
        return QCoreApplication::translate("Checker", "it names %1, which is no usable entry")
            .arg(patch.entryKey);
    if (!entry->hashes)
        return QCoreApplication::translate("Checker",
                                           "%1 has no [sha256] line: launchers never use the patch")
            .arg(patch.entryKey);
    if (!entry->hashes->fileSize)
        return QCoreApplication::translate("Checker", "%1 has no [sizes] line: launchers never use the patch")
            .arg(patch.entryKey);
    QString why;
    const QString fetched = archives.fetch(patch.path, patch.size, why);
    if (fetched.isEmpty())
        return QCoreApplication::translate("Checker", "the patch is not there: %1").arg(why);
    // a server's files all arrive at one scratch name: the version fetched next would replace the patch
    const QString patchFile = scratch + QStringLiteral("patch");
    // QFile::copy does not overwrite, so the copy left by the patch before has to go first.
    QFile::remove(patchFile);
    if (!QFile::copy(fetched, patchFile))
        throw IoError(QCoreApplication::translate("Checker", "Cannot copy the patch to %1").arg(patchFile));
    // Compares the patch itself with the list before it is applied, so damage to the patch is not
    // mistaken for a wrong old version.
    if (QFileInfo(patchFile).size() != patch.size || Sha256OfFile(patchFile) != patch.sha256)
        return QCoreApplication::translate("Checker", "the patch does not have the size and SHA-256 listed");
    // An old version lies at history/<archive path>/<SHA-256>.7z. The SHA-256 is that of the
    // unpacked file, not of the archive, as the comparison after unpacking shows.
    const QString history = QStringLiteral("history/") + entry->archivePath() + u'/' +
                            QString::fromLatin1(patch.sourceSha256) + QStringLiteral(".7z");
    // The limit is 4 GiB, or 4294967296 bytes, for the archive and again for the file unpacked
    // from it.
    const QString version = archives.fetch(history, qint64(4) << 30, why);
    // An empty text means no problem, so for a remote source the check ends here with the patch
    // compared by size and SHA-256 but not applied. A local folder goes on to report the missing
    // version.
    if (version.isEmpty() && archives.historyMayBeHidden())
        return {};
    if (version.isEmpty())
        return QCoreApplication::translate("Checker", "the version it applies to (%1) is not there: %2")
            .arg(history, why);
    const QString source = scratch + QStringLiteral("patch-source");
    const QString result = scratch + QStringLiteral("patch-result");
    // An earlier patch may have left these files behind, as some of the returns below do not
    // delete them. Every run therefore starts without both.
    QFile::remove(source);
    QFile::remove(result);
    try {
        UnpackSingleItem(version, entry->fileName(), qint64(4) << 30, source);
        // Tested before the patch is applied, so a wrong old version is named as the cause instead
        // of showing up as a failed patch.
        if (Sha256OfFile(source) != patch.sourceSha256)
            return QCoreApplication::translate("Checker", "%1 does not hold the version the patch names")
                .arg(history);
        ApplyPatch(source, patchFile, result, *entry->hashes->fileSize);
    } catch (const Error& error) {
        // An Error from unpacking or applying becomes this patch's problem text, so the patches
        // after it are still checked.
        QFile::remove(source);
        return error.message();
    }
    // The result is hashed before both files are deleted. Only the exact file the entry signs
    // counts as rebuilt.
    const bool rebuilt = Sha256OfFile(result) == entry->hashes->fileSha256;
    QFile::remove(source);
    QFile::remove(result);
    return rebuilt ? QString()
                   : QCoreApplication::translate("Checker", "it does not rebuild the file %1 signs")
                         .arg(patch.entryKey);
}

} // namespace

// Uses a temporary folder of its own, so it works for a local update folder too and does not touch
// the scratch file of a remote source. All patches share it, one after the other. A patch that is
// not usable is reported with its parsing problem, and nothing is fetched for it.
void CheckPatches(const Manifest& manifest, ArchiveSource& archives, CheckReport& report) {
    if (manifest.patches.empty())
        return;
    QTemporaryDir scratch;
    if (!scratch.isValid())
        throw IoError(
            QCoreApplication::translate("Checker", "Cannot make a temporary folder to check the patches"));
    for (const PatchEntry& patch : manifest.patches) {
        const QString problem =
            patch.usable() ? PatchProblem(patch, manifest, archives, scratch.path() + u'/') : patch.problem;
        if (!problem.isEmpty())
            report.problems.append(QStringLiteral("%1 (%2): %3").arg(patch.key(), patch.path, problem));
    }
}

// Parses the manifest on its own, so mirrors can be listed apart from a check. A file that cannot
// be read raises Error here, where CheckManifest puts it in the report.
QStringList MirrorAddresses(const QString& manifestFile) {
    QFile file(manifestFile);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QCoreApplication::translate("Checker", "Cannot read %1: %2")
                        .arg(manifestFile, file.errorString()));
    return Manifest::parse(file.readAll()).mirrors;
}

namespace {

// What the full check does to the hosts file, and a Server value it cannot point the login names at.
void CheckHostsSetting(const ManifestMisc& misc, CheckReport& report) {
    // Only one combination is a problem: ModifyHost is on and the Server value is no numeric
    // address. With ModifyHost off, the Server value is not looked at.
    if (!misc.modifiesHosts()) {
        report.hosts = QCoreApplication::translate("Checker", "left alone");
    } else if (IsNumericAddress(misc.serverAddress())) {
        report.hosts = QCoreApplication::translate("Checker", "login names pointed at %1 before a full check")
                           .arg(misc.serverAddress());
    } else {
        report.hosts =
            QCoreApplication::translate("Checker", "left alone: the Server value is not an IP address");
        report.problems.append(QCoreApplication::translate(
                                   "Checker", "Server '%1' is not an IP address, but ModifyHost asks for the "
                                              "hosts file to point at it: the launcher leaves it alone")
                                   .arg(misc.serverAddress()));
    }
}

} // namespace

// A missing or unreadable manifest gives a report with one problem, not an exception. The report's
// entries come in a fixed order: files, the self entry, removals. `now` is passed in, so all
// expiry tests of a run use the same moment. `progress` and `stop` may be null.
CheckReport CheckManifest(const QString& manifestFile, ArchiveSource& archives,
                          const std::vector<PublicKey>& keys, BuildProgress* progress,
                          const std::atomic<bool>* stop, const QDateTime& now) {
    CheckReport report;
    QFile file(manifestFile);
    if (!QFileInfo(manifestFile).isFile()) {
        report.problems.append(QCoreApplication::translate("Checker", "%1 is missing").arg(manifestFile));
        return report;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        report.problems.append(QCoreApplication::translate("Checker", "%1 cannot be read: %2")
                                   .arg(manifestFile, file.errorString()));
        return report;
    }
    const Manifest manifest = Manifest::parse(file.readAll());
    CheckRelease(manifest, keys, archives, now, report);

    for (const qint64 n : manifest.ignoredKeys)
        report.problems.append(
            QCoreApplication::translate("Checker", "F%1 lies beyond fcount %2: the launcher ignores it")
                .arg(QString::number(n), QString::number(manifest.fileCount)));
    if (manifest.files.empty() && !manifest.self)
        report.problems.append(
            QCoreApplication::translate("Checker", "no entries: the launcher would update nothing"));
    // the archives a launcher may fetch, in the order they are checked
    qint64 count = 0, bytes = 0;
    // Counts by the same conditions under which `checked` is called below. If they differed, the
    // gauge would not end at its total, and StoppedError would carry a wrong count.
    for (const FileEntry& entry : manifest.files) {
        if (entry.usable() && entry.list != EntryList::Neither) {
            ++count;
            bytes += entry.size;
        }
    }
    if (manifest.self && manifest.self->usable()) {
        ++count;
        bytes += manifest.self->size;
    }
    if (progress != nullptr)
        progress->start(count, bytes);
    qint64 done = 0;
    // The entry is counted before the stop flag is read: a stop noticed after the third of ten
    // archives raises StoppedError with 3 and 10.
    const auto checked = [&](const QString& path, qint64 size) {
        ++done;
        if (progress != nullptr) {
            progress->advance(size);
            progress->fileDone(path, true);
        }
        if (stop != nullptr && stop->load())
            throw StoppedError(done, count);
    };
    try {
        for (const FileEntry& entry : manifest.files) {
            report.entries.push_back(CheckFileEntry(entry, manifest.release, archives));
            if (entry.usable() && entry.list != EntryList::Neither)
                checked(entry.path, entry.size);
        }
        if (manifest.self) {
            report.entries.push_back(CheckSelfEntry(*manifest.self, manifest.release, archives));
            if (manifest.self->usable())
                checked(manifest.self->name, manifest.self->size);
        }
    } catch (const StoppedError&) {
        // A transfer does not know how far the whole run has come, so the error is raised again
        // with the counts of this run. The entry under way is not counted; a stop raised by
        // `checked` passes through with the same numbers.
        throw StoppedError(done, count); // stopped inside a transfer
    }
    if (progress != nullptr)
        progress->finish();
    for (const RemovedEntry& entry : manifest.removed)
        report.entries.push_back(CheckRemovedEntry(entry, manifest));
    // Runs after finish(), so fetching patches does not move the gauge. It also stands outside the
    // try block, so a stop during a patch transfer leaves as the transfer raised it.
    CheckPatches(manifest, archives, report);

    CheckHostsSetting(manifest.misc, report);
    return report;
}

} // namespace orvane::publish
