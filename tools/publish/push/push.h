#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>

namespace orvane::publish {

class BuildProgress;

struct PushOptions {
    QString outDir;      // a built update folder
    QString destination; // "s3://BUCKET/PREFIX"
    QString endpoint;    // the storage's address, "https://s3.example.net"
    QString region = QStringLiteral("us-east-1");
    QByteArray accessKey, secretKey;
    // objects, archives and patches no manifest names any more are deleted this long after
    qint64 graceSeconds = qint64(3) * 86400;
    unsigned jobs = 4; // uploads at the same time
    int attempts = 3;  // per upload
    qint64 now = 0;    // seconds since 1970; 0: the clock's
    const std::atomic<bool>* stop = nullptr;
};

struct PushSummary {
    QStringList uploaded; // keys of archives sent
    qint64 uploadedBytes = 0;
    qint64 archives = 0; // the manifest's files: objects, patches and legacy archives
    bool manifestUploaded = false;
    QStringList deleted; // keys of old archives deleted
    QStringList waiting; // old archives kept for their grace period
};

// Sends a built update folder to a bucket: the immutable objects (archives' and patches'), then the
// legacy archives, each only when its size or SHA-256 differs from the stored one, in parallel with
// retries, then updates.lst (cache header no-cache) once every file is there, then deletes what no
// manifest has named for `graceSeconds`. Raises Error when a
// step fails and StoppedError when stopped; updates.lst is then left as it was.
PushSummary PushUpdateFolder(const PushOptions& options, BuildProgress* progress);

// The Cache-Control of an object, whose name changes with its content: kept for good.
extern const char* const ObjectCacheControl;
// The Cache-Control of a legacy archive: its name stays the same from one release to the next, so a
// cache may keep it only briefly.
extern const char* const ArchiveCacheControl;
extern const char* const ManifestCacheControl;

} // namespace orvane::publish
