#include "tools/publish/pack/sevenzip.h"

#include "tools/publish/pack/packing_files.h"

#include "tools/publish/pack/dictionary.h"
#include "tools/publish/pack/lzma2_encoder.h"
#include "tools/publish/pack/sevenzip_header.h"
#include "update/crypto/crc.h"
#include "util/errors.h"
#include "util/temp_file.h"
#include "util/unique_fd.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::publish {

namespace {

constexpr std::size_t ChunkSize = 1 << 20;
constexpr char Lzma2Id = 0x21;

// Gathers the packed stream into large writes; counts what went out.
class StreamOut {
public:
    StreamOut(int fd, const QString& name, std::size_t capacity) : fd_(fd), name_(name) {
        buffer_.reserve(qsizetype(capacity));
    }

    void write(const char* data, std::size_t size) {
        written_ += size;
        buffer_.append(data, qsizetype(size));
        if (std::size_t(buffer_.size()) >= ChunkSize)
            flush();
    }
    void flush() {
        WriteAll(fd_, buffer_, name_);
        buffer_.clear();
    }
    std::uint64_t written() const { return written_; }

private:
    int fd_;
    const QString& name_;
    QByteArray buffer_;
    std::uint64_t written_ = 0;
};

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

std::uint32_t PackSingleFile(const QString& source, const QString& itemName, const QString& destination,
                             int level, const std::function<void(std::int64_t)>& onBytes) {
    struct stat info {};
    const UniqueFd in = OpenPackingSource(source, info);
    const QString tempName = destination + QStringLiteral(".part");
    const QByteArray tempPath = QFile::encodeName(tempName);
    UniqueFd out = CreatePackingPart(tempName);
    TempFileGuard guard(tempPath);

    // the start header names the end header, so it is written last, over this room
    // buffers no larger than a small file needs: taking and giving back 1 MiB per file costs more
    // than packing it
    const std::size_t buffered = std::min<std::size_t>(ChunkSize, std::size_t(info.st_size) + 4096);
    StreamOut stream(out.get(), tempName, buffered);
    const QByteArray room(SevenZipStartHeaderSize, '\0');
    WriteAll(out.get(), room, tempName);
    const auto toStream = [&](const char* data, std::size_t size) { stream.write(data, size); };
    // sized to the file as it was opened; a file that grows meanwhile is still packed whole
    const auto dictionary = std::uint32_t(PackingDictionary(level, info.st_size));
    std::optional<Lzma2Encoder> encoder;
    const ReadOutcome read = ReadInChunks(
        in.get(), source,
        [&](const char* data, std::size_t size) {
            if (!encoder)
                encoder.emplace(level, dictionary);
            encoder->feed(data, size, toStream);
            if (onBytes)
                onBytes(std::int64_t(size));
        },
        buffered);

    SevenZipItem item{itemName, std::uint64_t(read.size), read.crc, WindowsFileTime(info.st_mtim),
                      RegularFileAttributes(0644)};
    std::optional<SevenZipCoder> coder;
    if (encoder) {
        encoder->finish(toStream);
        coder = SevenZipCoder{QByteArray(1, Lzma2Id), encoder->properties(), stream.written()};
    }
    const QByteArray header = SingleItemHeader(item, coder);
    stream.write(header.constData(), std::size_t(header.size()));
    stream.flush();
    const QByteArray start = StartHeader(coder ? coder->packedSize : 0, header);
    WriteAllAt(out.get(), start.constData(), std::size_t(start.size()), 0, tempName);

    FinishPackingPart(out, guard, tempName, destination);
    return read.crc;
}

} // namespace orvane::publish
