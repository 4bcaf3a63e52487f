// A branding folder's picture on arbitrary bytes: read from a folder as the launcher reads it and
// decoded at the size its header declares (within the bounds), it never crashes or allocates past the
// pixel bound; a picture that decodes has exactly that size, the file and the bytes agree, and its
// outline always matches the same picture doubled.
#include "branding/outline.h"
#include "branding/picture_file.h"
#include "fuzz/fuzz_support.h"
#include "util/errors.h"
#include "util/held_folder.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <optional>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvane;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    // small bounds keep every input quick; the size asked for is the one the header declares
    const PictureLimits limits{qint64(1) << 20, qint64(256) * 256};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const QSize declared = QImageReader(&buffer, "png").size();
    const QSize expected = declared.isValid() ? declared : QSize(8, 8);

    std::optional<QImage> decoded;
    try {
        decoded = DecodePicture(bytes, expected, limits);
        fuzz::Check(decoded->size() == expected, "a decoded picture has the size asked for");
        fuzz::Check(qint64(expected.width()) * expected.height() <= limits.maxPixels,
                    "the pixel bound holds");
    } catch (const Error&) {
    }

    const QString folder = fuzz::ScratchDir();
    fuzz::WriteBytes(folder + QStringLiteral("skin.png"), data, size);
    const HeldFolder held(folder);
    try {
        const std::optional<ReadPicture> read =
            ReadPictureFile(held, QStringLiteral("skin.png"), expected, limits);
        fuzz::Check(read.has_value() && decoded.has_value() && read->bytes == bytes &&
                        read->image == *decoded,
                    "the file decodes as its bytes do");
    } catch (const Error&) {
        fuzz::Check(!decoded.has_value(), "the file fails where its bytes fail");
    }

    if (decoded && !decoded->isNull()) {
        (void)KeyColourProblem(*decoded);
        const QImage doubled =
            decoded->scaled(decoded->size() * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        fuzz::Check(OutlineMismatch(*decoded, doubled) == 0, "a picture doubled keeps its outline");
    }
    return 0;
}
