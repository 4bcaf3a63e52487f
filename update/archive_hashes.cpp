/*
 * Holds a downloaded archive, and the file unpacked from it, to the sizes and SHA-256 digests of a
 * signed list. The callback from receiver() feeds a running digest during the download,
 * checkArchive() then closes and compares it, and checkFile() hashes the staged file separately.
 * Entries without hashes pass these checks, so RequireHashes() has to refuse them beforehand where
 * signing is mandatory.
 */
#include "update/archive_hashes.h"

#include "util/errors.h"

namespace orvane {

void RequireHashes(const std::optional<SignedHashes>& hashes, const QString& problem, bool required) {
    if (!problem.isEmpty())
        throw Error(problem);
    if (required && !hashes)
        throw Error(QStringLiteral("the signed update list gives no SHA-256 for it"));
}

ArchiveHashCheck::ArchiveHashCheck(const std::optional<SignedHashes>& hashes)
    : hashes_(hashes), archive_(hashes ? std::make_unique<BackgroundSha256>() : nullptr) {}

std::function<void(QByteArrayView)> ArchiveHashCheck::receiver() {
    if (!hashes_)
        return {};
    // The callback captures `this`, so the object must outlive the download that calls it.
    return [this](QByteArrayView data) { archive_->add(data); };
}

void ArchiveHashCheck::checkArchive(qint64 bytes) {
    if (!hashes_)
        return;
    const QByteArray digest = archive_->finishHex();
    if (bytes != hashes_->archiveSize || digest != hashes_->archiveSha256)
        throw Error(
            QStringLiteral("its archive is %1 bytes with SHA-256 %2, the signed list says %3 bytes with %4")
                .arg(bytes)
                .arg(QString::fromLatin1(digest))
                .arg(hashes_->archiveSize)
                .arg(QString::fromLatin1(hashes_->archiveSha256)));
}

bool ArchiveHashCheck::checkFile(const QString& staged, const std::atomic<bool>& stop) const {
    if (!hashes_)
        return true;
    const QByteArray digest = Sha256OfFile(staged, &stop);
    // No digest gives false, not an error: the caller must not take the file as verified.
    if (digest.isEmpty())
        return false;
    if (digest != hashes_->fileSha256)
        throw Error(QStringLiteral("the file in its archive has SHA-256 %1, the signed list says %2")
                        .arg(QString::fromLatin1(digest), QString::fromLatin1(hashes_->fileSha256)));
    return true;
}

} // namespace orvane
