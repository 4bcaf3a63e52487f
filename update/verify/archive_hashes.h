#pragma once

#include "update/crypto/sha256.h"
#include "update/manifest/manifest.h"

#include <QByteArrayView>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

namespace orvane {

// Raises Error when an entry may not be fetched under the signed rules: its [sha256] value cannot be
// read, or `required` (the list was verified by a key) and it names none.
void RequireHashes(const std::optional<SignedHashes>& hashes, const QString& problem, bool required);

// The SHA-256 of a download fed piece by piece with each piece's offset in the file, as the transfer
// queue reports them on its thread: a piece at offset 0 starts over; a piece anywhere but where the last
// one ended (the rest of a part kept from an earlier run) leaves the digest unknown, and the file is read
// again instead. Read only once the transfer is over.
//
// An archive of `backgroundFrom` bytes or more is hashed on a thread of its own (BackgroundSha256), so
// that the transfer thread goes on receiving meanwhile; that thread ends as soon as the last of
// `expectedSize` bytes is hashed, so archives fetched ahead hold no thread and no buffer while they
// wait to be unpacked. A failure on it is raised by piece(), which fails that transfer, or finishHex().
//
// Made and destroyed on the pass's thread; piece() runs on the transfer thread, finishHex() on the
// pass's thread once the queue's take() has handed the finished transfer over.
class DownloadDigest final {
public:
    static constexpr qint64 BackgroundFrom = qint64(8) << 20;

    explicit DownloadDigest(qint64 expectedSize, qint64 backgroundFrom = BackgroundFrom);
    ~DownloadDigest();
    Q_DISABLE_COPY_MOVE(DownloadDigest)

    void piece(qint64 offset, const char* data, qsizetype length);
    // The digest in lower-case hex when every byte of a file of `size` bytes went through piece(); empty
    // otherwise.
    QByteArray finishHex(qint64 size);

private:
    void startOver();

    qint64 expectedSize_;
    qint64 backgroundFrom_;
    std::optional<Sha256> sha_;                    // a small archive, on the transfer thread
    std::unique_ptr<BackgroundSha256> background_; // a large one, beside it
    QByteArray digest_;                            // once the background hash is done
    qint64 hashed_ = 0;
    bool broken_ = false;
};

// Checks one archive against its signed size and SHA-256 while it downloads, and the file taken out of
// it before that is put in place. Without signed hashes it checks nothing (the CRC-32 still does).
// Used on the thread that installs the entry (a pass's); it starts none.
class ArchiveHashCheck final {
public:
    explicit ArchiveHashCheck(const std::optional<SignedHashes>& hashes);

    // The most the download may bring: the signed size, else `unsignedBound`.
    qint64 bound(qint64 unsignedBound) const { return hashes_ ? hashes_->archiveSize : unsignedBound; }
    // After a complete download, perhaps over several runs: raises Error when the archive is not the
    // signed one. `digest`, when given, is what the transfer hashed while the bytes arrived; without it,
    // or when it did not see every byte, the archive is read again. Returns false when `stop` cut that
    // short.
    bool checkArchiveFile(const QString& archive, const std::atomic<bool>& stop,
                          DownloadDigest* digest = nullptr) const;
    // Raises Error when the staged file is not the signed one. Returns false when `stop` cut it short.
    bool checkFile(const QString& staged, const std::atomic<bool>& stop) const;
    // The same for a file hashed as it was written: raises Error unless `sha256Hex` is the signed one.
    void requireFile(const QByteArray& sha256Hex) const;

private:
    // Raises Error when `bytes` and `digest` are not the signed archive's.
    void requireArchive(qint64 bytes, const QByteArray& digest) const;

    std::optional<SignedHashes> hashes_;
};

} // namespace orvane
