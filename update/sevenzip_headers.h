#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QList>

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

} // namespace orvane
