#pragma once

#include "tools/publish/push/s3_listing.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <optional>
#include <vector>

namespace orvane::publish {

// A bucket of S3-compatible storage, addressed by path: <endpoint>/<bucket>/<key>.
struct StorageBucket {
    QString endpoint; // "https://s3.example.net", no trailing "/"
    QString bucket;
    QString region = QStringLiteral("us-east-1");
    QByteArray accessKey, secretKey;
};

// What a stored object carries besides its bytes.
struct ObjectHeaders {
    QByteArray contentType;
    QByteArray cacheControl;
    QByteArray sha256; // hex, stored as the object's x-amz-meta-sha256
};

// The storage's own calls, each signed with version 4 of its signature by libcurl. Every transfer
// has the launcher's speed floor; answers read into memory have a size bound. Raises Error with the
// storage's answer when a call fails, StoppedError once `stop` is set.
class StorageClient {
public:
    StorageClient(StorageBucket bucket, const std::atomic<bool>* stop);

    // Every object whose key begins with `prefix`, page after page.
    std::vector<StoredObject> list(const QString& prefix) const;
    // The SHA-256 the object was stored with; empty when it has none; no value when there is no object.
    std::optional<QByteArray> storedSha256(const QString& key) const;
    // The object's bytes (at most `maxBytes`); no value when there is no object. `query` as for
    // objectUrl.
    std::optional<QByteArray> get(const QString& key, qint64 maxBytes, const QByteArray& query = {}) const;
    void putFile(const QString& key, const QString& file, const ObjectHeaders& headers) const;
    void putBytes(const QString& key, const QByteArray& bytes, const ObjectHeaders& headers) const;
    void remove(const QString& key) const;

    // The address of an object, as sent: the key percent-encoded, its "/" kept, and `query` (sorted,
    // as SortedQuery writes it) after it.
    QByteArray objectUrl(const QString& key, const QByteArray& query = {}) const;

private:
    StorageBucket bucket_;
    const std::atomic<bool>* stop_;
};

// "s3://bucket/some/prefix" split into the bucket and the prefix ("some/prefix/", or empty). Raises
// Error for anything else.
std::pair<QString, QString> ParseStorageAddress(const QString& address);

// The hex SHA-256 of a file.
QByteArray FileSha256(const QString& path);

} // namespace orvane::publish
