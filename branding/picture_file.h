#pragma once

#include "util/held_folder.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace orvane {

// What a picture file may be before it is decoded: a hostile or broken file in the game folder must
// neither stall nor exhaust the program that reads it.
struct PictureLimits {
    qint64 maxFileBytes = qint64(8) << 20;
    qint64 maxPixels = qint64(4096) * 4096;
};

// A picture as it was read: its bytes and the image decoded from them.
struct ReadPicture {
    QByteArray bytes;
    QImage image;
};

// Reads `fileName` of the held `folder`: a regular file (a link, a folder or a device is
// refused), at most `limits.maxFileBytes`, a PNG whose declared size is `expected` (checked before its
// pixels are decoded) and within `limits.maxPixels`. Returns no picture when there is no such file;
// raises Error with the reason when there is one that does not fit.
std::optional<ReadPicture> ReadPictureFile(const HeldFolder& folder, const QString& fileName, QSize expected,
                                           const PictureLimits& limits = {});

// Decodes `bytes` as a PNG of exactly `expected` pixels, from the chunks that make its pixels alone
// (PixelChunksOnly), or raises Error with the reason.
QImage DecodePicture(const QByteArray& bytes, QSize expected, const PictureLimits& limits = {});

} // namespace orvane
