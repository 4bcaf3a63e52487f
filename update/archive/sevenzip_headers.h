#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QList>

#include <optional>

namespace orvane {

// The coders of one folder of a 7z archive (a folder is one packed stream and the chain that unpacks
// it), each as its method ID in the bytes stored ({0x21} LZMA2, {0x03, 0x03, 0x01, 0x03} BCJ, ...), in
// the order stored.
using SevenZipCoderChain = QList<QByteArray>;

// The coder chains of the 7z archive `archive`: the chain that packs its header, when it is packed, then
// those of its content. Reads the archive's headers only, never its content, and trusts nothing in
// them. Stops at what it cannot read (not a 7z archive, damaged or encrypted headers, a header packed
// by anything but one LZMA, LZMA2 or Copy coder) and returns the chains found until then.
QList<SevenZipCoderChain> ReadSevenZipCoderChains(QIODevice& archive);

// Where the content of a 7z archive of exactly one item lies when one coder packs it into one stream:
// enough to unpack it without the archive library.
struct SevenZipSingleStream {
    QByteArray coderId; // {0x21} for LZMA2
    QByteArray properties;
    quint64 offset = 0; // of the packed bytes in the archive, within it
    quint64 packedSize = 0;
    quint64 unpackedSize = 0;
    std::optional<quint32> crc; // of the unpacked bytes, when the archive records one
};

// The stream of the 7z archive `archive` when it holds exactly one item, packed by one coder into one
// stream; none for any other layout and when the headers cannot be read. Trusts nothing in them:
// the stream returned lies wholly within the archive.
std::optional<SevenZipSingleStream> ReadSevenZipSingleStream(QIODevice& archive);

// The LZMA2 stream of the 7z archive `archive` when its content is one packed stream that one LZMA2
// coder unpacks, filters (BCJ, Delta, ...) after it or not, for any number of items: its unpackedSize
// is the LZMA2 coder's output, crc is not set. None for any other layout and when the headers cannot
// be read; the stream returned lies wholly within the archive.
std::optional<SevenZipSingleStream> ReadSevenZipLzma2Stream(QIODevice& archive);

} // namespace orvane
