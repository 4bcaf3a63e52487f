/*
 * Turns a named file of a held folder into its bytes and a decoded image. The file is opened once,
 * and its kind, size and content are all taken from that descriptor; the bytes are then reduced to
 * the chunks that make pixels and decoded. Cheap checks come before costly ones: the file size
 * before reading, the declared picture size before decoding. A file that does not exist gives an
 * empty result, while other failures raise an error whose text reads on from the file's name.
 */
#include "branding/picture_file.h"

#include "branding/png_chunks.h"
#include "util/errors.h"
#include "util/file_ops.h"
#include "util/unique_fd.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImageReader>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace orvane {
namespace {

QString SizeText(QSize size) {
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

// The whole file, at most `limit` bytes; raises Error when it holds more.
QByteArray ReadBounded(int fd, qint64 limit) {
    QByteArray bytes;
    char chunk[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        // A signal can interrupt a read before any byte arrives; the read is then tried again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw IoError::fromErrno(QCoreApplication::translate("Branding", "cannot be read"), errno);
        if (got == 0)
            return bytes;
        // Checked before appending, so the array never holds more than the limit; a file of
        // exactly that many bytes still passes.
        if (bytes.size() + got > limit)
            throw Error(QCoreApplication::translate("Branding", "is larger than %1 bytes").arg(limit));
        bytes.append(chunk, qsizetype(got));
    }
}

} // namespace

QImage DecodePicture(const QByteArray& bytes, QSize expected, const PictureLimits& limits) {
    QBuffer buffer;
    // the decoder sees no chunk it would allocate or inflate beyond the file's own bounded size
    buffer.setData(PixelChunksOnly(bytes));
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    // Keeps the reader to the PNG format named above, whatever the content looks like.
    reader.setDecideFormatFromContent(false);
    // the header's size is read first: nothing is allocated for a picture of the wrong size
    const QSize declared = reader.size();
    if (!declared.isValid())
        throw Error(QCoreApplication::translate("Branding", "is not a PNG picture"));
    // The product is taken in 64 bits: 65536x65536 would overflow an int.
    if (qint64(declared.width()) * declared.height() > limits.maxPixels)
        throw Error(QCoreApplication::translate("Branding", "has %1 pixels, more than %2")
                        .arg(SizeText(declared))
                        .arg(limits.maxPixels));
    if (declared != expected)
        throw Error(QCoreApplication::translate("Branding", "is %1 pixels, the window needs %2")
                        .arg(SizeText(declared), SizeText(expected)));
    // Qt takes this limit in MiB. At 4 bytes a pixel the default 4096x4096 gives 64, plus 1; the
    // extra one makes up for the rounding down and keeps the limit above 0, which would switch the
    // check off.
    reader.setAllocationLimit(int(limits.maxPixels * 4 / (1024 * 1024)) + 1);
    QImage image = reader.read();
    if (image.isNull())
        throw Error(
            QCoreApplication::translate("Branding", "cannot be decoded: %1").arg(reader.errorString()));
    if (image.size() != expected)
        throw Error(QCoreApplication::translate("Branding", "is %1 pixels, the window needs %2")
                        .arg(SizeText(image.size()), SizeText(expected)));
    return image;
}

std::optional<ReadPicture> ReadPictureFile(const HeldFolder& folder, const QString& fileName, QSize expected,
                                           const PictureLimits& limits) {
    // not blocking: a named pipe in place of a picture must not stall the start
    const UniqueFd fd = folder.openToRead(fileName);
    if (!fd.valid()) {
        if (errno == ENOENT)
            return std::nullopt;
        if (errno == ELOOP)
            throw Error(QCoreApplication::translate("Branding", "is a link; only plain files are read"));
        throw IoError::fromErrno(QCoreApplication::translate("Branding", "cannot be opened"), errno);
    }
    FileStatus status;
    if (!StatusOf(fd.get(), status))
        throw IoError::fromErrno(QCoreApplication::translate("Branding", "cannot be read"), errno);
    if (status.kind != NameKind::File)
        throw Error(QCoreApplication::translate("Branding", "is not a plain file"));
    if (status.size > limits.maxFileBytes)
        throw Error(
            QCoreApplication::translate("Branding", "is larger than %1 bytes").arg(limits.maxFileBytes));
    ReadPicture picture;
    // The file may have grown since its size was taken, so the read counts against the same limit
    // itself.
    picture.bytes = ReadBounded(fd.get(), limits.maxFileBytes);
    picture.image = DecodePicture(picture.bytes, expected, limits);
    return picture;
}

} // namespace orvane
