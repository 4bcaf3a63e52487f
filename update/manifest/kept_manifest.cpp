/*
 * Keeps the last downloaded manifest on disk with a record of its validators, size and SHA-256, so
 * that a later request can be conditional. keep() writes the pair, load() gives it back after
 * checking the copy against the record, and forget() removes it. The record decides: its text is
 * parsed strictly, and load() opens the copy after that has passed. Both file names come from a
 * hash of the update address, so the pair belongs to one address.
 */
#include "update/manifest/kept_manifest.h"

#include "update/crypto/sha256.h"
#include "update/manifest/manifest.h"
#include "update/manifest/small_file.h"
#include "util/errors.h"
#include "util/file_ops.h"
#include "util/replace_file.h"
#include "util/state_folder.h"
#include "util/unique_fd.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {

namespace {

constexpr QByteArrayView Magic = "orvane-kept-manifest 1";
// a record is a few short lines; anything longer is not one
constexpr qint64 RecordBound = 4096;

} // namespace

// The range leaves out CR and LF, so a kept value can neither start a new line in the record nor
// add a header to a request.
bool ManifestValidators::usableValue(QByteArrayView value) {
    return !value.isEmpty() && value.size() <= 256 &&
           std::all_of(value.begin(), value.end(), [](char c) { return c >= 0x20 && c <= 0x7e; });
}

QByteArray ManifestValidators::text() const {
    return Magic.toByteArray() + "\netag " + etag + "\nlast-modified " + lastModified + "\nsize " +
           QByteArray::number(size) + "\nsha256 " + sha256 + '\n';
}

std::optional<ManifestValidators> ManifestValidators::parse(QByteArrayView text) {
    if (text.size() > RecordBound || !text.endsWith('\n'))
        return std::nullopt;
    const QList<QByteArray> lines = text.first(text.size() - 1).toByteArray().split('\n');
    if (lines.size() != 5 || lines[0] != Magic)
        return std::nullopt;
    ManifestValidators record;
    const std::optional<QByteArray> etag = RecordField(lines[1], "etag");
    const std::optional<QByteArray> modified = RecordField(lines[2], "last-modified");
    const std::optional<QByteArray> size = RecordField(lines[3], "size");
    const std::optional<QByteArray> sha = RecordField(lines[4], "sha256");
    if (!etag || !modified || !size || !sha || !IsSha256Hex(*sha))
        return std::nullopt;
    // An empty field means that the server gave no such validator or an unusable one. With both
    // empty, conditionalHeaders() would have nothing to send.
    if ((!etag->isEmpty() && !usableValue(*etag)) || (!modified->isEmpty() && !usableValue(*modified)) ||
        (etag->isEmpty() && modified->isEmpty()))
        return std::nullopt;
    bool ok = false;
    record.size = size->toLongLong(&ok);
    // Writing the number back refuses other spellings: "007" reads as 7 but writes as "7", so it
    // is not a record.
    if (!ok || record.size < 0 || record.size > ManifestMaxBytes || *size != QByteArray::number(record.size))
        return std::nullopt;
    record.etag = *etag;
    record.lastModified = *modified;
    record.sha256 = *sha;
    return record;
}

QList<QByteArray> ManifestValidators::conditionalHeaders() const {
    QList<QByteArray> headers;
    if (!etag.isEmpty())
        headers.append("If-None-Match: " + etag);
    if (!lastModified.isEmpty())
        headers.append("If-Modified-Since: " + lastModified);
    return headers;
}

KeptManifest::KeptManifest(QString stateDir, const QString& updatesUrl) : stateDir_(std::move(stateDir)) {
    const QString name =
        QStringLiteral("/manifest-") + QString::fromLatin1(Sha256::of(updatesUrl.toUtf8()).left(8).toHex());
    copyPath_ = stateDir_ + name + QStringLiteral(".lst");
    recordPath_ = stateDir_ + name + QStringLiteral(".validators");
}

std::optional<KeptManifest::Copy> KeptManifest::load() const {
    const std::optional<QByteArray> record = ReadSmallRegularFile(recordPath_, RecordBound);
    if (!record)
        return std::nullopt;
    std::optional<ManifestValidators> validators = ManifestValidators::parse(*record);
    if (!validators)
        return std::nullopt;
    // The recorded size is the read limit, already held to ManifestMaxBytes by parse(); size and
    // hash then catch a copy that was cut short or replaced.
    std::optional<QByteArray> bytes = ReadSmallRegularFile(copyPath_, validators->size);
    if (!bytes || bytes->size() != validators->size || Sha256::of(*bytes).toHex() != validators->sha256)
        return std::nullopt;
    return Copy{std::move(*validators), std::move(*bytes)};
}

void KeptManifest::keep(const QByteArray& bytes, const QByteArray& etag,
                        const QByteArray& lastModified) const {
    ManifestValidators validators;
    // An unusable validator is dropped by itself, so a bad ETag does not cost a good
    // Last-Modified.
    validators.etag = ManifestValidators::usableValue(etag) ? etag : QByteArray();
    validators.lastModified = ManifestValidators::usableValue(lastModified) ? lastModified : QByteArray();
    if (validators.etag.isEmpty() && validators.lastModified.isEmpty())
        return forget();
    validators.size = bytes.size();
    validators.sha256 = Sha256::of(bytes).toHex();
    MakeStateFolder(stateDir_);
    // the record last: a copy without its record is never used
    RemoveRaw(recordPath_);
    ReplaceFileContent(copyPath_, bytes, 0600);
    ReplaceFileContent(recordPath_, validators.text(), 0600);
}

void KeptManifest::forget() const {
    // The record goes first here too: if the work stops in between, the copy left behind has no
    // record and load() returns none.
    RemoveRaw(recordPath_);
    RemoveRaw(copyPath_);
}

} // namespace orvane
