/*
 * Copies a PNG without the chunks that add nothing to its pixels, such as text. It walks from the
 * signature chunk by chunk, checks each declared length against the bytes left and copies a kept
 * chunk unchanged, frame included. The walk succeeds only on reaching IEND.
 */
#include "branding/png_chunks.h"

#include "util/errors.h"

#include <QCoreApplication>

#include <array>

namespace orvane {
namespace {

constexpr char kSignature[] = "\x89PNG\r\n\x1a\n";
constexpr qsizetype kSignatureSize = 8;
// a chunk's length, type and CRC around its data
constexpr qsizetype kChunkFrame = 12;

// The caller makes sure that four bytes can be read from `at`. The quint8 cast keeps bytes from
// 0x80 up from being sign-extended.
quint32 BigEndian32(const QByteArray& bytes, qsizetype at) {
    quint32 value = 0;
    for (qsizetype i = 0; i < 4; ++i)
        value = (value << 8) | quint8(bytes[at + i]);
    return value;
}

bool MakesPixels(const QByteArray& type) {
    static constexpr std::array kKept{"IHDR", "PLTE", "tRNS", "IDAT", "IEND"};
    for (const char* kept : kKept) {
        if (type == kept)
            return true;
    }
    return false;
}

Error Damaged(const char* reason) {
    return Error(QCoreApplication::translate("Branding", "cannot be decoded: %1")
                     .arg(QCoreApplication::translate("Branding", reason)));
}

} // namespace

QByteArray PixelChunksOnly(const QByteArray& png) {
    if (png.size() < kSignatureSize || !png.startsWith(QByteArray(kSignature, kSignatureSize)))
        throw Error(QCoreApplication::translate("Branding", "is not a PNG picture"));
    QByteArray kept = png.left(kSignatureSize);
    for (qsizetype at = kSignatureSize; at < png.size();) {
        if (png.size() - at < kChunkFrame)
            throw Damaged(QT_TRANSLATE_NOOP("Branding", "a chunk runs past the end of the file"));
        const quint32 length = BigEndian32(png, at);
        // The frame is subtracted from what is left, not added to the length, so a huge length
        // cannot overflow a sum.
        if (length > quint32(png.size() - at - kChunkFrame))
            throw Damaged(QT_TRANSLATE_NOOP("Branding", "a chunk runs past the end of the file"));
        // A length of 13 makes 25 bytes: 4 of length, 4 of type, 13 of data and 4 of CRC.
        const qsizetype whole = kChunkFrame + qsizetype(length);
        const QByteArray type = png.mid(at + 4, 4);
        if (MakesPixels(type))
            kept.append(png.mid(at, whole));
        at += whole;
        // Bytes after IEND are left out of the copy.
        if (type == "IEND")
            return kept;
    }
    throw Damaged(QT_TRANSLATE_NOOP("Branding", "the file ends before its last chunk"));
}

} // namespace orvane
