#include "tools/publish/pack/sevenzip_header.h"

#include "update/archive/sevenzip_ids.h"
#include "update/crypto/crc.h"

#include <sys/stat.h>

namespace orvane::publish {

namespace {

using namespace sevenzip;

constexpr std::uint32_t ArchiveAttribute = 0x20;
constexpr std::uint32_t UnixExtension = 0x8000; // the high 16 bits hold st_mode

void PutLittle(QByteArray& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.append(char(value >> (8 * i)));
}

// The format's variable-length number: the leading one bits of the first byte count the bytes that
// follow, little-endian; the first byte's other bits are the value's highest.
void PutNumber(QByteArray& out, std::uint64_t value) {
    int extra = 0;
    std::uint8_t first = 0;
    std::uint8_t mask = 0x80;
    for (; extra < 8; ++extra) {
        if (value < (std::uint64_t(1) << (7 * (extra + 1)))) {
            first |= std::uint8_t(value >> (8 * extra));
            break;
        }
        first |= mask;
        mask >>= 1;
    }
    out.append(char(first));
    PutLittle(out, value, extra);
}

void PutProperty(QByteArray& out, char id, const QByteArray& body) {
    out.append(id);
    PutNumber(out, std::uint64_t(body.size()));
    out.append(body);
}

void PutStreams(QByteArray& out, const SevenZipItem& item, const SevenZipCoder& coder) {
    out.append(MainStreamsInfo);
    out.append(PackInfo);
    PutNumber(out, 0); // the stream starts right after the start header
    PutNumber(out, 1);
    out.append(Size);
    PutNumber(out, coder.packedSize);
    out.append(End);

    out.append(UnpackInfo);
    out.append(Folder);
    PutNumber(out, 1);
    out.append(char(0)); // not external
    PutNumber(out, 1);   // one coder, one stream in and out
    const char flags = char(coder.id.size() | (coder.properties.isEmpty() ? 0 : 0x20));
    out.append(flags);
    out.append(coder.id);
    if (!coder.properties.isEmpty()) {
        PutNumber(out, std::uint64_t(coder.properties.size()));
        out.append(coder.properties);
    }
    out.append(CodersUnpackSize);
    PutNumber(out, item.size);
    out.append(End);

    // one item per folder, so only its CRC
    out.append(SubStreamsInfo);
    out.append(Crc);
    out.append(char(1)); // all defined
    PutLittle(out, item.crc, 4);
    out.append(End);
    out.append(End);
}

void PutFiles(QByteArray& out, const SevenZipItem& item, bool empty) {
    out.append(FilesInfo);
    PutNumber(out, 1);
    if (empty) {
        // bit vectors of one bit: the item has no stream, and it is a file rather than a folder
        PutProperty(out, EmptyStream, QByteArray(1, char(0x80)));
        PutProperty(out, EmptyFile, QByteArray(1, char(0x80)));
    }
    QByteArray name(1, char(0));       // not external
    for (const QChar unit : item.name) // UTF-16 code units, surrogates as they are
        PutLittle(name, unit.unicode(), 2);
    PutLittle(name, 0, 2);
    PutProperty(out, Name, name);

    QByteArray time("\x01\x00", 2); // all defined, not external
    PutLittle(time, item.modified, 8);
    PutProperty(out, MTime, time);

    QByteArray attributes("\x01\x00", 2);
    PutLittle(attributes, item.attributes, 4);
    PutProperty(out, Attributes, attributes);
    out.append(End);
}

} // namespace

QByteArray SingleItemHeader(const SevenZipItem& item, const std::optional<SevenZipCoder>& coder) {
    QByteArray out;
    out.append(Header);
    if (coder)
        PutStreams(out, item, *coder);
    PutFiles(out, item, !coder);
    out.append(End);
    return out;
}

QByteArray StartHeader(std::uint64_t packedSize, const QByteArray& header) {
    QByteArray tail;
    PutLittle(tail, packedSize, 8); // the end header's offset from the start header's end
    PutLittle(tail, std::uint64_t(header.size()), 8);
    PutLittle(tail, ~UpdateCRC32(0xFFFFFFFFu, header.constData(), std::size_t(header.size())), 4);

    QByteArray out("7z\xBC\xAF\x27\x1C\x00\x04", 8);
    PutLittle(out, ~UpdateCRC32(0xFFFFFFFFu, tail.constData(), std::size_t(tail.size())), 4);
    out.append(tail);
    return out;
}

std::uint64_t WindowsFileTime(const timespec& time) {
    // seconds from 1601 to 1970
    constexpr std::int64_t EpochDifference = 11644473600;
    return std::uint64_t(time.tv_sec + EpochDifference) * 10000000u + std::uint64_t(time.tv_nsec / 100);
}

std::uint32_t RegularFileAttributes(mode_t mode) {
    return ArchiveAttribute | UnixExtension | (std::uint32_t(S_IFREG | (mode & 07777)) << 16);
}

} // namespace orvane::publish
