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
    int keepOldDays = 7; // archives no manifest names any more are deleted this long after
    unsigned jobs = 4;   // uploads at the same time
    int attempts = 3;    // per upload
    qint64 now = 0;      // seconds since 1970; 0: the clock's
    const std::atomic<bool>* stop = nullptr;
};

struct PushSummary {
    QStringList uploaded; // keys of archives sent
    qint64 uploadedBytes = 0;
    qint64 archives = 0; // the manifest's archives
    bool manifestUploaded = false;
    QStringList deleted; // keys of old archives deleted
    QStringList waiting; // old archives kept for their grace period
};

// Sends a built update folder to a bucket: only archives whose size or SHA-256 differ from the stored
// ones, in parallel with retries, then updates.lst (cache header no-cache) once every archive is
// there, then deletes the archives no manifest has named for `keepOldDays` days. Raises Error when a
// step fails and StoppedError when stopped; updates.lst is then left as it was.
PushSummary PushUpdateFolder(const PushOptions& options, BuildProgress* progress);

// The Cache-Control of an archive: its name stays the same from one release to the next, so a cache
// may keep it only briefly.
extern const char* const ArchiveCacheControl;
extern const char* const ManifestCacheControl;

} // namespace orvane::publish
