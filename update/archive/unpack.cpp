#include "update/archive/unpack.h"

#include "update/archive/archive_reader.h"
#include "update/archive/lzma2_blocks.h"
#include "update/archive/sevenzip_headers.h"
#include "update/archive/streaming_unpack.h"
#include "update/crypto/crc.h"
#include "util/errors.h"
#include "util/file_mapping.h"
#include "util/temp_file.h"
#include "util/text.h"
#include "util/unique_fd.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace orvane {

namespace {

// Large enough that the decoder, not the calls, sets the pace; small enough to stay in the cache.
constexpr std::size_t ChunkSize = 256 * 1024;
// Blocks smaller than this are decoded together: a thread of their own would cost more than it saves.
constexpr qint64 MinimumParallelBlock = qint64(4) << 20;

// Named by its file name: the folder is the game's, and the message goes to a line under the status.
Error UnpackError(const QString& archivePath, const QString& reason) {
    return Error(QCoreApplication::translate("Unpack", "Cannot unpack \"%1\": %2")
                     .arg(QFileInfo(archivePath).fileName(), reason));
}

// Bytes the file system holding `file` can still take for us, less a margin for its own records;
// unbounded when the file system cannot say.
qint64 FreeRoom(const QString& file) {
    constexpr qint64 Margin = 64 * 1024;
    try {
        return FreeBytes(QFileInfo(file).absolutePath()) - Margin;
    } catch (const IoError&) {
        return std::numeric_limits<qint64>::max();
    }
}

// Copies the current item's content to `fd` (the file `target`), stopping with an error before
// anything beyond `maxBytes` is written.
UnpackedFile CopyContent(ArchiveReader& reader, int fd, const QString& target, qint64 maxBytes,
                         const std::atomic<bool>* stop) {
    const auto buffer = std::make_unique_for_overwrite<char[]>(ChunkSize);
    const QString what = QCoreApplication::translate("Unpack", "Cannot write file \"%1\"").arg(target);
    UnpackedFile written;
    std::uint32_t crc = 0xFFFFFFFFu;
    for (;;) {
        if (stop != nullptr && stop->load())
            throw ArchiveError(QCoreApplication::translate("Unpack", "stopped"));
        const std::size_t got = reader.read(buffer.get(), ChunkSize);
        if (got == 0)
            break;
        if (qint64(got) > maxBytes - written.size)
            throw ArchiveError(
                QCoreApplication::translate("Unpack", "the content is larger than %1 bytes").arg(maxBytes));
        WriteAll(fd, buffer.get(), got, what);
        crc = UpdateCRC32(crc, buffer.get(), got);
        written.size += qint64(got);
    }
    written.crc = ~crc;
    return written;
}

// An archive of one LZMA2 item whose stream 7-Zip packed in blocks (as it does on several threads),
// which can be decoded on several threads rather than by the archive library.
struct ParallelLzma2 {
    UniqueFd fd{-1};
    std::unique_ptr<FileMapping> mapping;
    SevenZipSingleStream stream;
    std::vector<Lzma2Block> blocks;
    unsigned threads = 1;
};

std::optional<ParallelLzma2> PlanParallelLzma2(const QString& archive, qint64 itemSize) {
    // too small for a second block worth a thread: no need to read the headers again (most game files)
    if (itemSize <= MinimumParallelBlock)
        return std::nullopt;
    ParallelLzma2 plan;
    qint64 size = 0;
    // the headers are read from the same open file that is mapped
    plan.fd = OpenRegularFile(archive, size);
    {
        QFile file;
        if (!file.open(plan.fd.get(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
            return std::nullopt;
        std::optional<SevenZipSingleStream> stream = ReadSevenZipSingleStream(file);
        if (!stream || stream->coderId != QByteArrayView("\x21", 1) || stream->properties.size() != 1 ||
            stream->unpackedSize != quint64(itemSize))
            return std::nullopt;
        plan.stream = std::move(*stream);
    }
    if (quint64(size) < plan.stream.offset + plan.stream.packedSize)
        return std::nullopt;
    plan.mapping = std::make_unique<FileMapping>(plan.fd.get(), size, FileMapping::Access::Read, archive);
    const QByteArrayView packed(plan.mapping->data() + plan.stream.offset, qsizetype(plan.stream.packedSize));
    std::optional<std::vector<Lzma2Block>> blocks = SplitLzma2Blocks(packed, itemSize, MinimumParallelBlock);
    if (!blocks || blocks->size() < 2)
        return std::nullopt;
    plan.threads = Lzma2DecodeThreads(*blocks, quint8(plan.stream.properties[0]));
    if (plan.threads < 2)
        return std::nullopt;
    plan.blocks = std::move(*blocks);
    return plan;
}

UnpackedFile DecodeInParallel(const ParallelLzma2& plan, int fd, const QString& target,
                              const std::atomic<bool>* stop) {
    const Lzma2DecodeJob job{
        QByteArrayView(plan.mapping->data() + plan.stream.offset, qsizetype(plan.stream.packedSize)),
        plan.blocks,
        quint8(plan.stream.properties[0]),
        fd,
        target,
        plan.threads,
        stop};
    UnpackedFile written;
    written.crc = DecodeLzma2Blocks(job);
    written.size = qint64(plan.stream.unpackedSize);
    // the archive library would have checked it too
    if (plan.stream.crc && *plan.stream.crc != written.crc)
        throw DamagedDataError();
    return written;
}

} // namespace

namespace {

// Reads the archive's first item and raises ArchiveError unless it is the regular file `itemName` of no
// more than `maxBytes`.
ArchiveItemInfo RequireNamedItem(ArchiveReader& reader, const QString& itemName,
                                 std::optional<qint64> maxBytes) {
    const std::optional<ArchiveItemInfo> item = reader.next();
    if (!item)
        throw ArchiveError(QCoreApplication::translate("Unpack", "it holds no item"));
    if (const QString problem = RegularFileProblem(*item); !problem.isEmpty())
        throw ArchiveError(problem);
    if (item->name.compare(itemName, Qt::CaseInsensitive) != 0)
        throw ArchiveError(QCoreApplication::translate("Unpack", "it holds \"%1\" instead of \"%2\"")
                               .arg(item->name, itemName));
    if (maxBytes && item->size && *item->size > *maxBytes)
        throw ArchiveError(QCoreApplication::translate("Unpack", "\"%1\" holds %2 bytes, more than %3")
                               .arg(item->name, QString::number(*item->size), QString::number(*maxBytes)));
    return *item;
}

void RequirePlainName(const QString& archive, const QString& itemName) {
    if (itemName.isEmpty() || itemName.contains(u'/') || itemName.contains(u'\\'))
        throw UnpackError(archive, QStringLiteral("\"%1\" is not a plain file name").arg(itemName));
}

} // namespace

UnpackedFile UnpackSingleItem(const QString& archive, const QString& itemName, std::optional<qint64> maxBytes,
                              const QString& destination, const std::atomic<bool>* stop) {
    RequirePlainName(archive, itemName);
    try {
        ArchiveReader reader(archive);
        const ArchiveItemInfo item = RequireNamedItem(reader, itemName, maxBytes);
        const qint64 room = FreeRoom(destination);
        const qint64 bound = maxBytes.value_or(item.size.value_or(room));
        if (item.size.value_or(0) > room)
            throw ArchiveError(
                QCoreApplication::translate("Unpack", "\"%1\" needs %2 of room on the disk, %3 are free")
                    .arg(item.name, FormatBytes(*item.size), FormatBytes(std::max<qint64>(room, 0))));

        // O_EXCL: nothing that is already there is written through or over, a link least of all
        UniqueFd out = OpenRaw(destination, kOpenWrite | kOpenCreateNew | kOpenNoFollow, 0644);
        if (!out.valid())
            throw IoError::fromErrno(
                QCoreApplication::translate("Unpack", "Cannot create file \"%1\"").arg(destination), errno);
        TempFileGuard guard(destination);
        UnpackedFile written;
        if (const std::optional<ParallelLzma2> parallel =
                PlanParallelLzma2(archive, item.size.value_or(-1))) {
            // the headers hold one item, so the archive library need not read through its content to
            // find no other
            written = DecodeInParallel(*parallel, out.get(), destination, stop);
        } else {
            written = CopyContent(reader, out.get(), destination, bound, stop);
            if (reader.next())
                throw ArchiveError(QCoreApplication::translate("Unpack", "it holds more than one item"));
        }
        if (out.close() != 0)
            throw IoError::fromErrno(
                QCoreApplication::translate("Unpack", "Cannot write file \"%1\"").arg(destination), errno);
        guard.keep();
        return written;
    } catch (const ArchiveError& error) {
        throw UnpackError(archive, error.message());
    }
}

QString StreamedItemProblem(const QString& archive, const QString& itemName, std::optional<qint64> maxBytes,
                            const StreamedItem& streamed) {
    RequirePlainName(archive, itemName);
    try {
        ArchiveReader reader(archive);
        const ArchiveItemInfo item = RequireNamedItem(reader, itemName, maxBytes);
        QFile file(archive);
        if (!file.open(QIODevice::ReadOnly))
            return QStringLiteral("its headers cannot be read again");
        const std::optional<SevenZipSingleStream> stream = ReadSevenZipSingleStream(file);
        if (!stream || stream->coderId != QByteArrayView("\x21", 1))
            return QStringLiteral("its headers name more than one LZMA2 coder or stream");
        if (stream->properties.size() != 1 || quint8(stream->properties[0]) > 40)
            return QStringLiteral("its headers give the LZMA2 coder a dictionary no encoder writes");
        if (stream->offset != quint64(StreamedStreamOffset) ||
            stream->packedSize != quint64(streamed.packedSize))
            return QStringLiteral(
                       "its headers place the stream at %1 with %2 bytes, %3 bytes were decoded from %4")
                .arg(stream->offset)
                .arg(stream->packedSize)
                .arg(streamed.packedSize)
                .arg(StreamedStreamOffset);
        if (stream->unpackedSize != quint64(streamed.size) || item.size.value_or(-1) != streamed.size)
            return QStringLiteral("its headers give %1 bytes, the stream unpacked to %2")
                .arg(item.size.value_or(-1))
                .arg(streamed.size);
        if (!stream->crc)
            return QStringLiteral("its headers record no CRC-32 for the item");
        if (*stream->crc != streamed.crc)
            return QStringLiteral("its headers record CRC-32 %1, the stream unpacked to %2")
                .arg(*stream->crc)
                .arg(streamed.crc);
        return {};
    } catch (const ArchiveError& error) {
        throw UnpackError(archive, error.message());
    }
}

} // namespace orvane
