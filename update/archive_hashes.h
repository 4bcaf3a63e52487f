#pragma once

#include "update/manifest.h"
#include "update/sha256.h"

#include <QByteArrayView>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace orvane {

// Raises Error when an entry may not be fetched under the signed rules: its [sha256] value cannot be
// read, or `required` (the list was verified by a key) and it names none.
void RequireHashes(const std::optional<SignedHashes>& hashes, const QString& problem, bool required);

// Checks one archive against its signed size and SHA-256 while it downloads, and the file taken out of
// it before that is put in place. Without signed hashes it checks nothing (the CRC-32 still does).
class ArchiveHashCheck final {
public:
    explicit ArchiveHashCheck(const std::optional<SignedHashes>& hashes);

    // The most the download may bring: the signed size, else `unsignedBound`.
    qint64 bound(qint64 unsignedBound) const { return hashes_ ? hashes_->archiveSize : unsignedBound; }
    // For DownloadContext::data: hashes every chunk as it arrives, on a thread of its own.
    std::function<void(QByteArrayView)> receiver();
    // After a complete download of `bytes`: raises Error when they are not the signed archive.
    void checkArchive(qint64 bytes);
    // Raises Error when the staged file is not the signed one. Returns false when `stop` cut it short.
    bool checkFile(const QString& staged, const std::atomic<bool>& stop) const;

private:
    std::optional<SignedHashes> hashes_;
    std::unique_ptr<BackgroundSha256> archive_; // only with hashes
};

} // namespace orvane
