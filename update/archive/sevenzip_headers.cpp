#include "update/archive/sevenzip_headers.h"

#include "update/archive/sevenzip_ids.h"

#include "update/archive/lzma_raw.h"

#include <QByteArrayView>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>

namespace orvane {

namespace {

// Far beyond the header of an archive with a few items, far below what would strain memory.
constexpr quint64 MaxHeaderBytes = 4 << 20;
constexpr qint64 StartHeaderBytes = 32;

using namespace sevenzip;

// Raised where the headers stop making sense; the chains found before it are kept.
struct Malformed {};

struct Coder {
    QByteArray id;
    QByteArray properties;
    quint64 inStreams = 1;
    quint64 outStreams = 1;
};

struct FolderInfo {
    QList<Coder> coders;
    QList<quint64> unpackSizes; // one for each out stream of its coders
    std::optional<quint32> crc; // of its unpacked bytes
};

struct StreamsInfo {
    quint64 packPos = 0;
    QList<quint64> packSizes;
    QList<FolderInfo> folders;
};

// How the folders' unpacked bytes split into items' streams.
struct SubStreams {
    QList<quint64> streamsPerFolder;          // one for each folder
    QList<std::optional<quint32>> streamCrcs; // one for each stream no folder CRC covers
};

// Bounds-checked reading of header bytes.
class ByteReader {
public:
    explicit ByteReader(QByteArrayView bytes) : bytes_(bytes) {}

    quint8 byte() {
        if (pos_ >= bytes_.size())
            throw Malformed{};
        return quint8(bytes_[pos_++]);
    }
    QByteArrayView bytes(quint64 count) {
        if (count > quint64(bytes_.size() - pos_))
            throw Malformed{};
        const QByteArrayView taken = bytes_.sliced(pos_, qsizetype(count));
        pos_ += qsizetype(count);
        return taken;
    }
    // 7z's variable-length number: each leading 1 bit of the first byte adds a byte, least significant
    // first, and the first byte's remaining bits are the highest.
    quint64 number() {
        const quint8 first = byte();
        quint64 value = 0;
        for (int i = 0; i < 8; ++i) {
            const unsigned mask = 0x80u >> i;
            if ((first & mask) == 0)
                return value | (quint64(first & (mask - 1)) << (8 * i));
            value |= quint64(byte()) << (8 * i);
        }
        return value;
    }
    // A number of things that each take at least one byte of what is left.
    quint64 count() {
        const quint64 n = number();
        if (n > quint64(bytes_.size() - pos_))
            throw Malformed{};
        return n;
    }
    void skipProperty() { bytes(number()); }
    quint64 remaining() const { return quint64(bytes_.size() - pos_); }

private:
    QByteArrayView bytes_;
    qsizetype pos_ = 0;
};

// CRC-32 values stored for `streams` streams, each as defined or not.
QList<std::optional<quint32>> ReadDigests(ByteReader& reader, quint64 streams) {
    QList<bool> defined(qsizetype(streams), true);
    if (reader.byte() == 0) {
        quint8 bits = 0;
        for (quint64 i = 0; i < streams; ++i) {
            if (i % 8 == 0)
                bits = reader.byte();
            defined[qsizetype(i)] = ((bits >> (7 - i % 8)) & 1) != 0;
        }
    }
    QList<std::optional<quint32>> digests;
    for (const bool isDefined : defined) {
        if (!isDefined) {
            digests.append(std::nullopt);
            continue;
        }
        const QByteArrayView value = reader.bytes(4);
        digests.append(quint32(quint8(value[0])) | quint32(quint8(value[1])) << 8 |
                       quint32(quint8(value[2])) << 16 | quint32(quint8(value[3])) << 24);
    }
    return digests;
}

void ReadPackInfo(ByteReader& reader, StreamsInfo& info) {
    info.packPos = reader.number();
    const quint64 streams = reader.count();
    for (quint8 id = reader.byte(); id != End; id = reader.byte()) {
        if (id == Size) {
            for (quint64 i = 0; i < streams; ++i)
                info.packSizes.append(reader.number());
        } else if (id == Crc) {
            ReadDigests(reader, streams); // the archive library checks them
        } else {
            reader.skipProperty();
        }
    }
}

FolderInfo ReadFolder(ByteReader& reader) {
    constexpr quint64 MaxCoders = 64, MaxStreams = 64;
    FolderInfo folder;
    const quint64 coders = reader.number();
    if (coders == 0 || coders > MaxCoders)
        throw Malformed{};
    quint64 inTotal = 0, outTotal = 0;
    for (quint64 i = 0; i < coders; ++i) {
        const quint8 flags = reader.byte();
        // alternative methods and the reserved bit: neither 7-Zip nor the archive library reads them
        if ((flags & 0xC0) != 0)
            throw Malformed{};
        Coder coder;
        coder.id = reader.bytes(flags & 0x0F).toByteArray();
        if ((flags & 0x10) != 0) {
            coder.inStreams = reader.number();
            coder.outStreams = reader.number();
            if (coder.inStreams == 0 || coder.inStreams > MaxStreams || coder.outStreams == 0 ||
                coder.outStreams > MaxStreams)
                throw Malformed{};
        }
        if ((flags & 0x20) != 0)
            coder.properties = reader.bytes(reader.number()).toByteArray();
        inTotal += coder.inStreams;
        outTotal += coder.outStreams;
        folder.coders.append(coder);
    }
    const quint64 bindPairs = outTotal - 1;
    if (inTotal < bindPairs)
        throw Malformed{};
    for (quint64 i = 0; i < bindPairs; ++i) {
        reader.number();
        reader.number();
    }
    if (const quint64 packedStreams = inTotal - bindPairs; packedStreams > 1) {
        for (quint64 i = 0; i < packedStreams; ++i)
            reader.number();
    }
    return folder;
}

void ReadUnpackInfo(ByteReader& reader, StreamsInfo& info) {
    if (reader.byte() != Folder)
        throw Malformed{};
    const quint64 folders = reader.count();
    if (reader.byte() != 0) // folders kept elsewhere in the archive: not written by 7-Zip
        throw Malformed{};
    for (quint64 i = 0; i < folders; ++i)
        info.folders.append(ReadFolder(reader));
    if (reader.byte() != CodersUnpackSize)
        throw Malformed{};
    for (FolderInfo& folder : info.folders) {
        for (const Coder& coder : folder.coders) {
            for (quint64 i = 0; i < coder.outStreams; ++i)
                folder.unpackSizes.append(reader.number());
        }
    }
    for (quint8 id = reader.byte(); id != End; id = reader.byte()) {
        if (id == Crc) {
            const QList<std::optional<quint32>> crcs = ReadDigests(reader, folders);
            for (qsizetype i = 0; i < crcs.size(); ++i)
                info.folders[i].crc = crcs[i];
        } else {
            reader.skipProperty();
        }
    }
}

// What follows the unpack information of the main streams, up to its end.
SubStreams ReadSubStreams(ByteReader& reader, const StreamsInfo& info) {
    SubStreams subs;
    subs.streamsPerFolder = QList<quint64>(info.folders.size(), 1);
    quint8 id = reader.byte();
    if (id == NumUnpackStream) {
        for (quint64& streams : subs.streamsPerFolder)
            streams = reader.number();
        id = reader.byte();
    }
    if (id == Size) {
        for (const quint64 streams : subs.streamsPerFolder) {
            for (quint64 i = 1; i < streams; ++i)
                reader.number();
        }
        id = reader.byte();
    }
    quint64 uncovered = 0;
    for (qsizetype i = 0; i < info.folders.size(); ++i) {
        const quint64 streams = subs.streamsPerFolder[i];
        if (!(streams == 1 && info.folders[i].crc)) {
            if (streams > reader.remaining() || uncovered > reader.remaining())
                throw Malformed{};
            uncovered += streams;
        }
    }
    for (; id != End; id = reader.byte()) {
        if (id == Crc)
            subs.streamCrcs = ReadDigests(reader, uncovered);
        else
            reader.skipProperty();
    }
    return subs;
}

// Pack and unpack information; what follows (the streams' split into items) names no coder.
StreamsInfo ReadStreamsInfo(ByteReader& reader) {
    StreamsInfo info;
    quint8 id = reader.byte();
    if (id == PackInfo) {
        ReadPackInfo(reader, info);
        id = reader.byte();
    }
    if (id == UnpackInfo)
        ReadUnpackInfo(reader, info);
    return info;
}

void AppendChains(const StreamsInfo& info, QList<SevenZipCoderChain>& chains) {
    for (const FolderInfo& folder : info.folders) {
        SevenZipCoderChain chain;
        for (const Coder& coder : folder.coders)
            chain.append(coder.id);
        chains.append(chain);
    }
}

std::optional<QByteArray> ReadAt(QIODevice& archive, quint64 offset, quint64 length) {
    if (!archive.seek(qint64(offset)))
        return std::nullopt;
    QByteArray bytes = archive.read(qint64(length));
    if (quint64(bytes.size()) != length)
        return std::nullopt;
    return bytes;
}

std::optional<QByteArray> UnpackLzma(lzma_vli filter, const QByteArray& properties, const QByteArray& packed,
                                     quint64 unpackedSize) {
    const LzmaStream decoder = OpenRawLzmaDecoder(filter, properties, unpackedSize);
    if (!decoder)
        return std::nullopt;
    lzma_stream& stream = *decoder;
    QByteArray unpacked(qsizetype(unpackedSize), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<const uint8_t*>(packed.constData());
    stream.avail_in = size_t(packed.size());
    stream.next_out = reinterpret_cast<uint8_t*>(unpacked.data());
    stream.avail_out = size_t(unpacked.size());
    // 7-Zip ends a header's LZMA data without an end mark: decoding stops once the size is reached
    while (stream.avail_out > 0) {
        const size_t before = stream.avail_out;
        const lzma_ret status = lzma_code(&stream, LZMA_RUN);
        if (status == LZMA_STREAM_END)
            break;
        if (status != LZMA_OK || (stream.avail_in == 0 && stream.avail_out == before))
            return std::nullopt;
    }
    if (stream.avail_out != 0)
        return std::nullopt;
    return unpacked;
}

// The header that an encoded header packs, when one LZMA, LZMA2 or Copy coder packs it.
std::optional<QByteArray> UnpackHeader(QIODevice& archive, quint64 archiveSize, const StreamsInfo& info) {
    if (info.folders.size() != 1 || info.packSizes.size() != 1)
        return std::nullopt;
    const FolderInfo& folder = info.folders.front();
    if (folder.coders.size() != 1 || folder.unpackSizes.size() != 1)
        return std::nullopt;
    const quint64 room = archiveSize - StartHeaderBytes;
    const quint64 packedSize = info.packSizes.front(), unpackedSize = folder.unpackSizes.front();
    if (info.packPos > room || packedSize > room - info.packPos || packedSize > MaxHeaderBytes ||
        unpackedSize > MaxHeaderBytes)
        return std::nullopt;
    const std::optional<QByteArray> packed = ReadAt(archive, StartHeaderBytes + info.packPos, packedSize);
    if (!packed)
        return std::nullopt;
    const Coder& coder = folder.coders.front();
    if (coder.id == QByteArrayView("\x00", 1))
        return packedSize == unpackedSize ? packed : std::nullopt;
    if (coder.id == QByteArrayView("\x03\x01\x01", 3))
        return UnpackLzma(LZMA_FILTER_LZMA1, coder.properties, *packed, unpackedSize);
    if (coder.id == QByteArrayView("\x21", 1))
        return UnpackLzma(LZMA_FILTER_LZMA2, coder.properties, *packed, unpackedSize);
    return std::nullopt;
}

quint64 LittleEndian64(QByteArrayView bytes) {
    quint64 value = 0;
    for (qsizetype i = 7; i >= 0; --i)
        value = (value << 8) | quint8(bytes[i]);
    return value;
}

// The archive's header, unpacked from the encoded headers that stand before it, each of whose coder
// chains is appended to `chains`. None when it cannot be read.
std::optional<QByteArray> ReadPlainHeader(QIODevice& archive, QList<SevenZipCoderChain>& chains) {
    static constexpr char Signature[] = {'7', 'z', char(0xBC), char(0xAF), 0x27, 0x1C};
    if (!archive.isReadable() || archive.isSequential())
        return std::nullopt;
    const qint64 archiveSize = archive.size();
    if (archiveSize < StartHeaderBytes)
        return std::nullopt;
    const std::optional<QByteArray> start = ReadAt(archive, 0, StartHeaderBytes);
    if (!start || !start->startsWith(QByteArrayView(Signature, sizeof Signature)))
        return std::nullopt;
    // the checksums are the archive library's to check
    const quint64 room = quint64(archiveSize - StartHeaderBytes);
    const quint64 offset = LittleEndian64(QByteArrayView(*start).sliced(12, 8));
    const quint64 length = LittleEndian64(QByteArrayView(*start).sliced(20, 8));
    if (offset > room || length > room - offset || length > MaxHeaderBytes)
        return std::nullopt;
    std::optional<QByteArray> header = ReadAt(archive, StartHeaderBytes + offset, length);
    try {
        // an encoded header may hold another; a few levels are more than 7-Zip writes
        for (int level = 0; level < 4 && header; ++level) {
            ByteReader reader(*header);
            const quint8 id = reader.byte();
            if (id == Header)
                return header;
            if (id != EncodedHeader)
                return std::nullopt;
            const StreamsInfo info = ReadStreamsInfo(reader);
            AppendChains(info, chains);
            header = UnpackHeader(archive, quint64(archiveSize), info);
        }
    } catch (const Malformed&) {
        // the headers end here: what was found stays
    }
    return std::nullopt;
}

// Reads a plain header up to its main streams; false when it has none.
bool SkipToMainStreams(ByteReader& reader) {
    if (reader.byte() != Header)
        throw Malformed{};
    quint8 next = reader.byte();
    if (next == ArchiveProperties) {
        for (quint8 type = reader.byte(); type != End; type = reader.byte())
            reader.skipProperty();
        next = reader.byte();
    }
    return next == MainStreamsInfo;
}

// The filters 7-Zip puts after a method in one chain: one stream in, one out, no size of their own.
bool IsFilter(const QByteArray& id) {
    static constexpr QByteArrayView Filters[] = {"\x03",
                                                 "\x03\x03\x01\x03",
                                                 "\x03\x03\x02\x05",
                                                 "\x03\x03\x04\x01",
                                                 "\x03\x03\x05\x01",
                                                 "\x03\x03\x07\x01",
                                                 "\x03\x03\x08\x05",
                                                 "\x05",
                                                 "\x06",
                                                 "\x07",
                                                 "\x08",
                                                 "\x09",
                                                 "\x0A",
                                                 "\x0B"};
    return std::find(std::begin(Filters), std::end(Filters), QByteArrayView(id)) != std::end(Filters);
}

} // namespace

QList<SevenZipCoderChain> ReadSevenZipCoderChains(QIODevice& archive) {
    QList<SevenZipCoderChain> chains;
    const std::optional<QByteArray> header = ReadPlainHeader(archive, chains);
    if (!header)
        return chains;
    try {
        ByteReader reader(*header);
        if (SkipToMainStreams(reader))
            AppendChains(ReadStreamsInfo(reader), chains);
    } catch (const Malformed&) {
        // the headers end here: what was found stays
    }
    return chains;
}

namespace {

// The main streams of an archive with one folder of one packed stream, handed to `read` with `reader`
// where they end; none when the archive is anything else or its headers cannot be read.
template <typename Read> std::optional<SevenZipSingleStream> WithOneFolder(QIODevice& archive, Read read) {
    QList<SevenZipCoderChain> chains;
    const std::optional<QByteArray> header = ReadPlainHeader(archive, chains);
    if (!header)
        return std::nullopt;
    try {
        ByteReader reader(*header);
        if (!SkipToMainStreams(reader))
            return std::nullopt;
        const StreamsInfo info = ReadStreamsInfo(reader);
        if (info.folders.size() != 1 || info.packSizes.size() != 1)
            return std::nullopt;
        return read(reader, info);
    } catch (const Malformed&) {
        return std::nullopt;
    }
}

// Where the one packed stream lies in the archive file; none when it lies beyond the file's end.
std::optional<SevenZipSingleStream> Placed(SevenZipSingleStream stream, const StreamsInfo& info,
                                           const QIODevice& archive) {
    const quint64 room = quint64(archive.size() - StartHeaderBytes);
    if (info.packPos > room || stream.packedSize > room - info.packPos)
        return std::nullopt;
    stream.offset = StartHeaderBytes + info.packPos;
    return stream;
}

} // namespace

std::optional<SevenZipSingleStream> ReadSevenZipSingleStream(QIODevice& archive) {
    return WithOneFolder(
        archive, [&](ByteReader& reader, const StreamsInfo& info) -> std::optional<SevenZipSingleStream> {
            const FolderInfo& folder = info.folders.front();
            if (folder.coders.size() != 1 || folder.unpackSizes.size() != 1 ||
                folder.coders.front().inStreams != 1)
                return std::nullopt;
            SubStreams subs;
            subs.streamsPerFolder = {1};
            quint8 id = reader.byte();
            if (id == SubStreamsInfo) {
                subs = ReadSubStreams(reader, info);
                id = reader.byte();
            }
            if (id != End || subs.streamsPerFolder.front() != 1 || reader.byte() != FilesInfo ||
                reader.number() != 1)
                return std::nullopt;
            SevenZipSingleStream stream;
            stream.coderId = folder.coders.front().id;
            stream.properties = folder.coders.front().properties;
            stream.packedSize = info.packSizes.front();
            stream.unpackedSize = folder.unpackSizes.front();
            stream.crc = folder.crc;
            if (!stream.crc && subs.streamCrcs.size() == 1)
                stream.crc = subs.streamCrcs.front();
            return Placed(std::move(stream), info, archive);
        });
}

std::optional<SevenZipSingleStream> ReadSevenZipLzma2Stream(QIODevice& archive) {
    return WithOneFolder(archive,
                         [&](ByteReader&, const StreamsInfo& info) -> std::optional<SevenZipSingleStream> {
                             const FolderInfo& folder = info.folders.front();
                             // a chain of simple coders (LZMA2, then filters such as BCJ) has one packed
                             // stream, and it is the one method's input; each coder's output size is stored
                             // in the coders' order
                             qsizetype lzma2 = -1;
                             for (qsizetype i = 0; i < folder.coders.size(); ++i) {
                                 const Coder& coder = folder.coders[i];
                                 if (coder.inStreams != 1 || coder.outStreams != 1)
                                     return std::nullopt;
                                 if (coder.id == QByteArrayView("\x21", 1)) {
                                     if (lzma2 >= 0)
                                         return std::nullopt;
                                     lzma2 = i;
                                 } else if (!IsFilter(coder.id)) {
                                     return std::nullopt;
                                 }
                             }
                             if (lzma2 < 0 || folder.unpackSizes.size() != folder.coders.size())
                                 return std::nullopt;
                             SevenZipSingleStream stream;
                             stream.coderId = folder.coders[lzma2].id;
                             stream.properties = folder.coders[lzma2].properties;
                             stream.packedSize = info.packSizes.front();
                             stream.unpackedSize = folder.unpackSizes[lzma2];
                             return Placed(std::move(stream), info, archive);
                         });
}

} // namespace orvane
