#pragma once

#include <QByteArray>

namespace orvane {

// The PNG file `png` with only the chunks that make its pixels (IHDR, PLTE, tRNS, IDAT, IEND), checked
// for structure first: the signature, every chunk whole within the file, the end chunk reached.
// What is left out (text, colour profiles, their compressed forms) is what a decoder would otherwise
// allocate or inflate as a chunk declares, whatever the file's own size. Raises Error with the reason.
QByteArray PixelChunksOnly(const QByteArray& png);

} // namespace orvane
