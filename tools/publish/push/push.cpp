#include "tools/publish/push/push.h"

#include "tools/publish/job/build_progress.h"
#include "tools/publish/job/parallel.h"
#include "tools/publish/job/stopped.h"
#include "tools/publish/push/s3_client.h"
#include "update/manifest/key_list.h"
#include "update/manifest/manifest.h"
#include "update/manifest/object_path.h"
#include "util/errors.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <chrono>
#include <thread>

namespace orvane::publish {

const char* const ObjectCacheControl = "public, max-age=31536000, immutable";
const char* const ArchiveCacheControl = "public, max-age=60";
const char* const ManifestCacheControl = "no-cache";

namespace {

const QString ManifestName = QString::fromLatin1(Manifest::FileName);
// beside the manifest: when each archive that no manifest names was first seen so
const QString StaleListName = QStringLiteral(".orvane-stale");
constexpr qint64 StaleListBound = qint64(16) << 20;

struct LocalObject {
    QString relative; // below the update folder, "/" separators
    QString file;
    qint64 size = 0;
};

// What the manifest in the update folder names, which must all be there: the immutable objects (its
// archives' and patches') and the legacy archives at the names older launchers ask for.
struct Release {
    std::vector<LocalObject> objects;
    std::vector<LocalObject> archives;
};

// Largest first, so one big file does not go up alone at the end.
void LargestFirst(std::vector<LocalObject>& objects) {
    std::stable_sort(objects.begin(), objects.end(),
                     [](const LocalObject& a, const LocalObject& b) { return a.size > b.size; });
}

Release ManifestFiles(const QString& outDir) {
    QFile file(outDir + ManifestName);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QCoreApplication::translate("Push", "Cannot read %1: %2 (build the update folder first)")
                        .arg(file.fileName(), file.errorString()));
    const Manifest manifest = Manifest::parse(file.readAll());
    const NamedFiles named = FilesNamedBy(manifest);
    const QStringList& archives = named.archives;
    const QStringList& objects = named.objects;
    Release release;
    QStringList missing;
    const auto collect = [&](const QStringList& relatives, std::vector<LocalObject>& into) {
        for (const QString& relative : relatives) {
            const QFileInfo info(outDir + relative);
            if (!info.isFile())
                missing.append(relative);
            else
                into.push_back({relative, info.filePath(), info.size()});
        }
        LargestFirst(into);
    };
    collect(objects, release.objects);
    collect(archives, release.archives);
    if (!missing.isEmpty())
        throw Error(QCoreApplication::translate(
                        "Push", "The update folder lacks archives its manifest names (run check, build "
                                "again):\n  %1")
                        .arg(missing.join(QStringLiteral("\n  "))));
    return release;
}

// Runs `step` up to `attempts` times, waiting a little longer each time; a stop is never retried.
template <typename Step> void WithRetries(int attempts, const std::atomic<bool>* stop, Step step) {
    for (int attempt = 1;; ++attempt) {
        try {
            step();
            return;
        } catch (const StoppedError&) {
            throw;
        } catch (const Error&) {
            if (attempt >= attempts)
                throw;
        }
        for (int waited = 0; waited < attempt * 10; ++waited) {
            if (stop != nullptr && stop->load())
                throw StoppedError(0, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
}

using StoredSizes = QHash<QString, qint64>; // key -> size

// How one kind of file goes up.
struct UploadKind {
    const char* cacheControl;
    bool immutable; // named by its SHA-256: a stored one of the same size is the same
};

const char* ContentType(const QString& relative) {
    return relative.endsWith(QStringLiteral(".zst")) ? "application/zstd" : "application/x-7z-compressed";
}

// Sends the files whose size or SHA-256 differ from the stored ones, `options.jobs` at a time.
void UploadFiles(const PushOptions& options, const StorageClient& storage, const QString& prefix,
                 const StoredSizes& stored, const std::vector<LocalObject>& archives, const UploadKind& kind,
                 std::atomic<qint64>& done, PushSummary& summary, BuildProgress* progress) {
    std::vector<char> sent(archives.size(), 0);
    try {
        RunParallel(archives.size(), std::max(1u, options.jobs), "publish-push", [&](std::size_t i) {
            const LocalObject& archive = archives[i];
            const QString key = prefix + archive.relative;
            ObjectHeaders headers{ContentType(archive.relative), kind.cacheControl, {}};
            // the listing tells the size; the object's name, or the SHA-256 it was stored with, the rest
            bool same = stored.value(key, -1) == archive.size;
            if (same && !kind.immutable) {
                headers.sha256 = FileSha256(archive.file);
                same = storage.storedSha256(key) == headers.sha256;
            }
            if (!same) {
                if (headers.sha256.isEmpty())
                    headers.sha256 = FileSha256(archive.file);
                WithRetries(options.attempts, options.stop,
                            [&] { storage.putFile(key, archive.file, headers); });
                sent[i] = 1;
            }
            ++done;
            if (progress != nullptr) {
                progress->advance(archive.size);
                progress->fileDone(key, !same);
            }
        });
    } catch (const StoppedError&) {
        throw StoppedError(done.load(), summary.archives);
    }
    for (std::size_t i = 0; i < archives.size(); ++i) {
        if (sent[i]) {
            summary.uploaded.append(prefix + archives[i].relative);
            summary.uploadedBytes += archives[i].size;
        }
    }
}

// The objects first, then the legacy archives: a launcher that reads the new manifest finds both.
void UploadRelease(const PushOptions& options, const StorageClient& storage, const QString& prefix,
                   const StoredSizes& stored, const Release& release, BuildProgress* progress,
                   PushSummary& summary) {
    qint64 bytes = 0;
    for (const auto* list : {&release.objects, &release.archives}) {
        for (const LocalObject& file : *list)
            bytes += file.size;
    }
    if (progress != nullptr)
        progress->start(summary.archives, bytes);
    std::atomic<qint64> done{0};
    UploadFiles(options, storage, prefix, stored, release.objects, {ObjectCacheControl, true}, done, summary,
                progress);
    UploadFiles(options, storage, prefix, stored, release.archives, {ArchiveCacheControl, false}, done,
                summary, progress);
    if (progress != nullptr)
        progress->finish();
    summary.uploaded.sort();
}

// Sends updates.keys, when the folder has one, unless the stored one is the same: before the manifest,
// whose signing key it may list.
void UploadKeyList(const PushOptions& options, const StorageClient& storage, const QString& prefix,
                   const QString& outDir, const StoredSizes& stored) {
    const QString name = QString::fromLatin1(KeyList::FileName);
    const QString file = outDir + name;
    if (!QFileInfo(file).isFile())
        return;
    const ObjectHeaders headers{"text/plain; charset=utf-8", ManifestCacheControl, FileSha256(file)};
    if (stored.value(prefix + name, -1) != QFileInfo(file).size() ||
        storage.storedSha256(prefix + name) != headers.sha256)
        WithRetries(options.attempts, options.stop, [&] { storage.putFile(prefix + name, file, headers); });
}

// Sends updates.lst unless the stored one is the same.
void UploadManifest(const PushOptions& options, const StorageClient& storage, const QString& prefix,
                    const QString& outDir, const StoredSizes& stored, PushSummary& summary) {
    UploadKeyList(options, storage, prefix, outDir, stored);
    const QString manifestKey = prefix + ManifestName;
    const QString manifestFile = outDir + ManifestName;
    const ObjectHeaders manifestHeaders{"text/plain; charset=utf-8", ManifestCacheControl,
                                        FileSha256(manifestFile)};
    if (stored.value(manifestKey, -1) != QFileInfo(manifestFile).size() ||
        storage.storedSha256(manifestKey) != manifestHeaders.sha256) {
        WithRetries(options.attempts, options.stop,
                    [&] { storage.putFile(manifestKey, manifestFile, manifestHeaders); });
        summary.manifestUploaded = true;
    }
}

// Objects, archives and patches no manifest names any more go once their grace period is over: a
// player who read the previous manifest just before may still be fetching them. When each was first
// seen so is kept in the stale list beside the manifest.
void DeleteStaleArchives(const PushOptions& options, const StorageClient& storage, const QString& prefix,
                         const StoredSizes& stored, const Release& release, PushSummary& summary) {
    QSet<QString> current;
    for (const auto* list : {&release.objects, &release.archives}) {
        for (const LocalObject& file : *list)
            current.insert(prefix + file.relative);
    }
    const QString staleKey = prefix + StaleListName;
    const std::optional<QByteArray> staleText = storage.get(staleKey, StaleListBound);
    const StaleArchives before = staleText ? ParseStaleArchives(*staleText) : StaleArchives{};
    const qint64 now = options.now != 0 ? options.now : QDateTime::currentSecsSinceEpoch();
    StaleArchives after;
    for (auto it = stored.constBegin(); it != stored.constEnd(); ++it) {
        const QString& key = it.key();
        if ((!key.endsWith(QStringLiteral(".7z")) && !key.endsWith(QStringLiteral(".zst"))) ||
            current.contains(key))
            continue;
        const qint64 since = before.value(key, now);
        if (now - since >= options.graceSeconds) {
            WithRetries(options.attempts, options.stop, [&] { storage.remove(key); });
            summary.deleted.append(key);
        } else {
            after.insert(key, since);
            summary.waiting.append(key);
        }
    }
    summary.deleted.sort();
    summary.waiting.sort();
    if (after != before || (staleText && after.isEmpty())) {
        if (after.isEmpty())
            storage.remove(staleKey);
        else
            storage.putBytes(staleKey, StaleArchivesText(after),
                             {"text/plain; charset=utf-8", "no-cache", {}});
    }
}

} // namespace

PushSummary PushUpdateFolder(const PushOptions& options, BuildProgress* progress) {
    if (options.accessKey.isEmpty() || options.secretKey.isEmpty())
        throw Error(QCoreApplication::translate(
            "Push", "Set AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY to the storage's key"));
    if (options.graceSeconds < 0)
        throw Error(QCoreApplication::translate("Push", "The grace period must be 0 or more"));
    // named, not bound: the parallel uploads' lambdas capture the prefix
    const std::pair<QString, QString> address = ParseStorageAddress(options.destination);
    const QString& bucketName = address.first;
    const QString& prefix = address.second;
    QString outDir = QFileInfo(options.outDir).absoluteFilePath();
    if (!outDir.endsWith(u'/'))
        outDir += u'/';
    const Release release = ManifestFiles(outDir);
    const StorageClient storage(
        {options.endpoint, bucketName, options.region, options.accessKey, options.secretKey}, options.stop);

    StoredSizes stored;
    for (const StoredObject& object : storage.list(prefix))
        stored.insert(object.key, object.size);

    PushSummary summary;
    summary.archives = qint64(release.objects.size() + release.archives.size());
    UploadRelease(options, storage, prefix, stored, release, progress, summary);
    // every file is stored: now the manifest, which players read first
    UploadManifest(options, storage, prefix, outDir, stored, summary);
    DeleteStaleArchives(options, storage, prefix, stored, release, summary);
    return summary;
}

} // namespace orvane::publish
