/*
 * Compares what a cache in front of a server hands out with what the server itself holds.
 * StaleCacheProblems fetches the origin's manifest and compares it byte for byte with the copy the
 * target already has on disk; archives are looked at when the two agree. An archive is then
 * obtained twice, through the target and straight from the origin, and the SHA-256 digests are
 * compared. Downloads from the origin land in the target's scratch folder under fixed names, so
 * the steps have to run one after another.
 */
#include "tools/publish/check/origin.h"

#include "tools/publish/check/fetch.h"
#include "tools/publish/job/stopped.h"
#include "update/crypto/sha256.h"
#include "update/install/entry_update.h"
#include "update/manifest/manifest.h"
#include "util/errors.h"

#include <QCoreApplication>
#include <QFile>

namespace orvane::publish {

namespace {

// what the launcher fetches of a manifest at most
constexpr qint64 ManifestBound = qint64(16) << 20;

// A file that cannot be opened raises IoError instead of reading as empty, so it cannot pass for a
// manifest without content.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw IoError(
            QCoreApplication::translate("Checker", "Cannot read %1: %2").arg(path, file.errorString()));
    return file.readAll();
}

QString SerialText(const Manifest& manifest) {
    return manifest.release.serial ? QString::number(*manifest.release.serial)
                                   : QCoreApplication::translate("Checker", "none");
}

// The origin's copy of `relative` fetched into `file`; false when the origin has none to compare with
// (the check of the target already reports what players cannot fetch).
bool FetchFromOrigin(const QString& originUrl, const QString& relative, const QString& file, qint64 maxBytes,
                     const std::atomic<bool>* stop) {
    try {
        return FetchToFile(originUrl + relative, file, maxBytes, stop) < 400;
    } catch (const StoppedError&) {
        // Handlers are tried in order, so this one stands before the one for Error: a stop request
        // has to end the whole check, not skip one archive.
        throw;
    } catch (const Error&) {
        return false;
    }
}

// A problem when the target serves `relative` with other bytes than the origin.
QString ArchiveDifference(const CheckTarget& target, const QString& originUrl, const QString& relative,
                          qint64 maxBytes, const std::atomic<bool>* stop) {
    QString why;
    const QString cached = target.archives->fetch(relative, maxBytes, why);
    // An archive the target cannot supply is not a difference between cache and origin, so the
    // reason in `why` goes unreported here.
    if (cached.isEmpty())
        return {};
    const QByteArray cachedSha256 = Sha256OfFile(cached);
    const QString fromOrigin = target.scratchDir + QStringLiteral("origin.7z");
    if (!FetchFromOrigin(originUrl, relative, fromOrigin, maxBytes, stop))
        return {};
    const QByteArray originSha256 = Sha256OfFile(fromOrigin);
    QFile::remove(fromOrigin);
    if (cachedSha256 == originSha256)
        return {};
    return QCoreApplication::translate("Checker",
                                       "archive %1 differs from the origin's: the cache serves an old copy, "
                                       "which launchers without objects refuse until it expires")
        .arg(relative);
}

} // namespace

QStringList StaleCacheProblems(const CheckTarget& target, const QString& originUrl,
                               const std::atomic<bool>* stop) {
    // An empty scratchDir marks a target on disk. It has to be ruled out before the fetches, since
    // the names of the downloaded files are appended to that folder's path.
    if (target.scratchDir.isEmpty())
        throw Error(QCoreApplication::translate(
            "Checker", "--origin compares an address with its origin; a folder on disk has no cache"));
    // Names are appended as plain text: host/game becomes host/game/, so that an archive a.7z is
    // asked for at host/game/a.7z.
    const QString origin = originUrl.endsWith(u'/') ? originUrl : originUrl + u'/';
    const QString manifestName = QString::fromLatin1(Manifest::FileName);
    const QString originManifest = target.scratchDir + QStringLiteral("origin.lst");
    const long status = FetchToFile(origin + manifestName, originManifest, ManifestBound, stop);
    // Without this the server's error page would be compared as if it were the origin's manifest.
    if (status >= 400)
        return {QCoreApplication::translate("Checker", "the origin answered HTTP %1 for %2")
                    .arg(status)
                    .arg(origin + manifestName)};
    const QByteArray served = ReadAll(target.manifestFile);
    const QByteArray fromOrigin = ReadAll(originManifest);
    QFile::remove(originManifest);
    const Manifest manifest = Manifest::parse(served);
    if (served != fromOrigin)
        // the archives belong to different releases: comparing them says nothing more
        return {QCoreApplication::translate("Checker",
                                            "updates.lst differs from the origin's (serial %1 here, %2 "
                                            "there): the cache serves an old list, which hides the release")
                    .arg(SerialText(manifest), SerialText(Manifest::parse(fromOrigin)))};
    QStringList problems;
    for (const FileEntry& entry : manifest.files) {
        if (!entry.usable() || entry.list == EntryList::Neither)
            continue;
        const QString problem =
            ArchiveDifference(target, origin, entry.archivePath(), ArchiveBound(entry.size), stop);
        if (!problem.isEmpty())
            problems << problem;
    }
    // The self entry is kept apart from manifest.files, so the loop above does not reach it.
    if (manifest.self && manifest.self->usable()) {
        const QString problem = ArchiveDifference(target, origin, manifest.self->archivePath(),
                                                  ArchiveBound(manifest.self->size), stop);
        if (!problem.isEmpty())
            problems << problem;
    }
    return problems;
}

} // namespace orvane::publish
