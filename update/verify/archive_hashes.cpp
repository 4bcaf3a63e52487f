#include "update/verify/archive_hashes.h"

#include "util/errors.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace orvane {

void RequireHashes(const std::optional<SignedHashes>& hashes, const QString& problem, bool required) {
    if (!problem.isEmpty())
        throw Error(problem);
    if (required && !hashes)
        throw Error(
            QCoreApplication::translate("ArchiveHashes", "the signed update list gives no SHA-256 for it"));
}

ArchiveHashCheck::ArchiveHashCheck(const std::optional<SignedHashes>& hashes) : hashes_(hashes) {}

void ArchiveHashCheck::requireArchive(qint64 bytes, const QByteArray& digest) const {
    if (bytes != hashes_->archiveSize || digest != hashes_->archiveSha256)
        throw Error(QCoreApplication::translate(
                        "ArchiveHashes",
                        "its archive is %1 bytes with SHA-256 %2, the signed list says %3 bytes with %4")
                        .arg(bytes)
                        .arg(QString::fromLatin1(digest))
                        .arg(hashes_->archiveSize)
                        .arg(QString::fromLatin1(hashes_->archiveSha256)));
}

DownloadDigest::DownloadDigest(qint64 expectedSize, qint64 backgroundFrom)
    : expectedSize_(expectedSize), backgroundFrom_(backgroundFrom) {}

DownloadDigest::~DownloadDigest() = default;

void DownloadDigest::startOver() {
    sha_.reset();
    background_.reset();
    digest_.clear();
    hashed_ = 0;
    broken_ = false;
}

void DownloadDigest::piece(qint64 offset, const char* data, qsizetype length) {
    if (offset == 0)
        startOver();
    if (broken_ || offset != hashed_) {
        broken_ = true;
        background_.reset(); // its thread and blocks are of no more use
        return;
    }
    if (expectedSize_ >= backgroundFrom_) {
        if (!background_ && digest_.isEmpty())
            background_ = std::make_unique<BackgroundSha256>();
        if (!background_) { // bytes beyond the expected size: the transfer's bound refuses them
            broken_ = true;
            return;
        }
        background_->add(QByteArrayView(data, length));
    } else {
        if (!sha_)
            sha_.emplace();
        sha_->add(QByteArrayView(data, length));
    }
    hashed_ += length;
    if (background_ && hashed_ == expectedSize_) {
        digest_ = background_->finishHex();
        background_.reset();
    }
}

QByteArray DownloadDigest::finishHex(qint64 size) {
    if (broken_ || hashed_ != size)
        return {};
    if (!digest_.isEmpty())
        return digest_;
    if (background_) {
        digest_ = background_->finishHex();
        background_.reset();
        return digest_;
    }
    if (!sha_)
        sha_.emplace(); // an empty file
    return sha_->finishHex();
}

bool ArchiveHashCheck::checkArchiveFile(const QString& archive, const std::atomic<bool>& stop,
                                        DownloadDigest* received) const {
    if (!hashes_)
        return true;
    const qint64 bytes = QFileInfo(archive).size();
    QByteArray digest = received ? received->finishHex(bytes) : QByteArray();
    if (digest.isEmpty())
        digest = Sha256OfFile(archive, &stop);
    if (stop.load())
        return false;
    requireArchive(bytes, digest);
    return true;
}

bool ArchiveHashCheck::checkFile(const QString& staged, const std::atomic<bool>& stop) const {
    if (!hashes_)
        return true;
    const QByteArray digest = Sha256OfFile(staged, &stop);
    if (digest.isEmpty())
        return false;
    requireFile(digest);
    return true;
}

void ArchiveHashCheck::requireFile(const QByteArray& sha256Hex) const {
    if (hashes_ && sha256Hex != hashes_->fileSha256)
        throw Error(QCoreApplication::translate(
                        "ArchiveHashes", "the file in its archive has SHA-256 %1, the signed list says %2")
                        .arg(QString::fromLatin1(sha256Hex), QString::fromLatin1(hashes_->fileSha256)));
}

} // namespace orvane
