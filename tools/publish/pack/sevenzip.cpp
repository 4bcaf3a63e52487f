#include "tools/publish/pack/sevenzip.h"

#include "tools/publish/pack/dictionary.h"
#include "tools/publish/pack/incompressible.h"
#include "tools/publish/pack/lzma2_encoder.h"
#include "tools/publish/pack/lzma2_stored.h"
#include "tools/publish/pack/packing_files.h"
#include "tools/publish/pack/sevenzip_header.h"
#include "update/crypto/crc.h"
#include "update/crypto/sha256.h"
#include "util/errors.h"
#include "util/temp_file.h"
#include "util/unique_fd.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <sys/stat.h>

namespace orvane::publish {

namespace {

constexpr std::size_t ChunkSize = 1 << 20;
constexpr char Lzma2Id = 0x21;

// The archive on its way out: held whole while it stays under a chunk, so a small archive is one write
// and is hashed where it lies; a larger one goes out in chunks and is read back for its SHA-256.
class ArchiveOut {
public:
    ArchiveOut(QByteArray& buffer, int fd, const QString& name) : buffer_(buffer), fd_(fd), name_(name) {
        buffer_.resize(0); // keeps its capacity for the next archive
        // the start header names the end header, so it is set last, over this room
        buffer_.append(SevenZipStartHeaderSize, '\0');
    }

    void write(const char* data, std::size_t size) {
        buffer_.append(data, qsizetype(size));
        if (std::size_t(buffer_.size()) >= ChunkSize) {
            written_ += std::uint64_t(buffer_.size());
            WriteAll(fd_, buffer_, name_);
            buffer_.resize(0);
            spilled_ = true;
        }
    }
    // Bytes of packed stream so far.
    std::uint64_t streamSize() const {
        return written_ + std::uint64_t(buffer_.size()) - SevenZipStartHeaderSize;
    }

    // Writes what is left and the start header; returns the archive's size and SHA-256.
    std::pair<std::int64_t, QByteArray> finish(const QByteArray& start) {
        const auto size = std::int64_t(written_) + buffer_.size();
        if (!spilled_) {
            buffer_.replace(0, start.size(), start);
            WriteAll(fd_, buffer_, name_);
            return {size, Sha256::of(buffer_).toHex()};
        }
        WriteAll(fd_, buffer_, name_);
        WriteAllAt(fd_, start.constData(), std::size_t(start.size()), 0, name_);
        return {size, Sha256OfFile(name_)};
    }

private:
    QByteArray& buffer_;
    int fd_;
    const QString& name_;
    std::uint64_t written_ = 0;
    bool spilled_ = false;
};

Error ChangedWhilePacked(const QString& source) {
    return Error(QCoreApplication::translate("SevenZip", "%1 changed while it was packed").arg(source));
}

} // namespace

ReadOutcome ReadInChunks(int fd, const QString& source,
                         const std::function<void(const char*, std::size_t)>& sink, std::size_t chunkSize) {
    const auto buffer = std::make_unique_for_overwrite<char[]>(chunkSize);
    std::uint32_t crc = 0xFFFFFFFFu;
    std::int64_t total = 0;
    for (;;) {
        const std::size_t got = ReadSome(fd, buffer.get(), chunkSize, source);
        if (got == 0)
            return {~crc, total};
        crc = UpdateCRC32(crc, buffer.get(), got);
        total += std::int64_t(got);
        sink(buffer.get(), got);
    }
}

SingleFilePacker::SingleFilePacker(int level)
    : level_(level), read_(std::make_unique_for_overwrite<char[]>(ChunkSize)) {}

SingleFilePacker::~SingleFilePacker() = default;

Lzma2Encoder& SingleFilePacker::encoderFor(std::uint32_t dictionary) {
    if (!encoder_) {
        encoder_ = std::make_unique<Lzma2Encoder>(level_, dictionary);
    } else {
        encoder_->restart(dictionary);
    }
    return *encoder_;
}

void SingleFilePacker::packWhole(const char* data, std::size_t size, std::uint32_t dictionary,
                                 const Lzma2Encoder::Sink& sink) {
    const IncompressibleEnds ends = finder_.find(data, size);
    WriteStoredLzma2(data, ends.head, sink);
    if (const std::size_t body = size - ends.head - ends.tail; body != 0) {
        Lzma2Encoder& encoder = encoderFor(dictionary);
        encoder.feed(data + ends.head, body, sink);
        encoder.finish(sink, ends.tail == 0);
    }
    if (ends.tail != 0) {
        WriteStoredLzma2(data + size - ends.tail, ends.tail, sink);
        sink(&Lzma2EndMark, 1);
    } else if (ends.head == size) {
        sink(&Lzma2EndMark, 1);
    }
}

PackedArchive SingleFilePacker::pack(const QString& source, const QString& itemName, int out,
                                     const QString& outName,
                                     const std::function<void(std::int64_t)>& onBytes) {
    struct stat info {};
    const UniqueFd in = OpenPackingSource(source, info);
    ArchiveOut archive(archive_, out, outName);
    const auto toArchive = [&](const char* data, std::size_t size) { archive.write(data, size); };
    // sized to the file as it was opened; a file that grows meanwhile is still packed whole
    const auto dictionary = std::uint32_t(PackingDictionary(level_, info.st_size));
    Lzma2Encoder* encoder = nullptr;
    bool packedWhole = false;
    Sha256 fileSha;
    std::uint32_t crc = 0xFFFFFFFFu;
    std::int64_t total = 0;
    while (const std::size_t got = ReadSome(in.get(), read_.get(), ChunkSize, source)) {
        if (packedWhole) // more than the size it had when it was opened
            throw ChangedWhilePacked(source);
        crc = UpdateCRC32(crc, read_.get(), got);
        fileSha.add(QByteArrayView(read_.get(), qsizetype(got)));
        // a file of up to one read, read whole, is judged whole: its noisy ends are stored as they are
        if (total == 0 && std::int64_t(got) == info.st_size) {
            packWhole(read_.get(), got, dictionary, toArchive);
            packedWhole = true;
        } else {
            if (encoder == nullptr)
                encoder = &encoderFor(dictionary);
            encoder->feed(read_.get(), got, toArchive);
        }
        total += std::int64_t(got);
        if (onBytes)
            onBytes(std::int64_t(got));
    }
    crc = ~crc;
    // what was read must be one version of the file: one written to meanwhile may have given a mix
    struct stat after {};
    if (::fstat(in.get(), &after) != 0)
        throw IoError::fromErrno(source, errno);
    if (after.st_size != total || after.st_mtim.tv_sec != info.st_mtim.tv_sec ||
        after.st_mtim.tv_nsec != info.st_mtim.tv_nsec)
        throw ChangedWhilePacked(source);

    SevenZipItem item{itemName, std::uint64_t(total), crc, WindowsFileTime(info.st_mtim),
                      RegularFileAttributes(0644)};
    std::optional<SevenZipCoder> coder;
    if (encoder != nullptr)
        encoder->finish(toArchive);
    if (total != 0)
        coder = SevenZipCoder{QByteArray(1, Lzma2Id), Lzma2Properties(dictionary), archive.streamSize()};
    const QByteArray header = SingleItemHeader(item, coder);
    archive.write(header.constData(), std::size_t(header.size()));
    const auto [archiveSize, archiveSha256] =
        archive.finish(StartHeader(coder ? coder->packedSize : 0, header));
    return {crc, total, fileSha.finishHex(), archiveSize, archiveSha256};
}

std::uint32_t PackSingleFile(const QString& source, const QString& itemName, const QString& destination,
                             int level, const std::function<void(std::int64_t)>& onBytes) {
    const QString tempName = destination + QStringLiteral(".part");
    UniqueFd out = CreatePackingPart(tempName);
    TempFileGuard guard(QFile::encodeName(tempName));
    SingleFilePacker packer(level);
    const PackedArchive packed = packer.pack(source, itemName, out.get(), tempName, onBytes);
    FinishPackingPart(out, guard, tempName, destination);
    return packed.crc;
}

} // namespace orvane::publish
