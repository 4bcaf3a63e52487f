#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace orvane {

// What the update folder's server said of the manifest a launcher last took from it, and which bytes
// those were. Kept beside the copy in the user's state folder as
//   "orvane-kept-manifest 1\netag <value>\nlast-modified <value>\nsize <bytes>\nsha256 <64 hex>\n"
// (the validator lines may be empty after the name). The values are sent back as request headers, so
// only printable ASCII is ever read or written.
struct ManifestValidators {
    QByteArray etag;
    QByteArray lastModified;
    qint64 size = 0;
    QByteArray sha256; // of the kept copy, lower-case hex

    QByteArray text() const;
    // None unless `text` is exactly such a record, with at least one validator.
    static std::optional<ManifestValidators> parse(QByteArrayView text);
    // Whether a server's validator may be kept and sent again: 1 to 256 printable ASCII characters.
    static bool usableValue(QByteArrayView value);
    // If-None-Match and If-Modified-Since for them.
    QList<QByteArray> conditionalHeaders() const;

    bool operator==(const ManifestValidators&) const = default;
};

// The last manifest taken from one update folder, in the user's state folder: "manifest-<16 hex of the
// address's SHA-256>.lst" and its ".validators" record, both 0600, replaced whole, never written or
// read through a link. Used by one pass's thread at a time.
class KeptManifest final {
public:
    KeptManifest(QString stateDir, const QString& updatesUrl);

    struct Copy {
        ManifestValidators validators;
        QByteArray bytes;
    };
    // The kept copy, when its record can be read and the copy is exactly the bytes it names; none
    // otherwise (nothing was kept, or it was damaged or replaced).
    std::optional<Copy> load() const;
    // Keeps `bytes` with the server's validators; nothing (and the old copy goes) when neither may be
    // kept. Raises IoError when the files cannot be written.
    void keep(const QByteArray& bytes, const QByteArray& etag, const QByteArray& lastModified) const;
    // Both files gone.
    void forget() const;

    const QString& copyPath() const { return copyPath_; }
    const QString& recordPath() const { return recordPath_; }

private:
    QString stateDir_;
    QString copyPath_;
    QString recordPath_;
};

} // namespace orvane
