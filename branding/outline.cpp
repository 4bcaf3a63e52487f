/*
 * Judges whether a skin can give a window its shape. Both checks rest on a mask with one flag per
 * pixel, set where the colour differs from that of pixel (0, 0). One check looks at the 1x picture
 * alone, at its corners and the share of it left as window; the other compares the masks of the 1x
 * and 2x pictures and allows a few differences. Problems come back as translated text.
 */
#include "branding/outline.h"

#include <QCoreApplication>

#include <algorithm>
#include <vector>

namespace orvane {
namespace {

// One flag per pixel: inside the shape (its colour is not the key colour of pixel (0, 0)).
std::vector<quint8> Inside(const QImage& picture) {
    // RGB32 gives each pixel one 32-bit QRgb, which the cast of the scan line below needs; the
    // 0xFFFFFF mask then leaves the top byte out of the comparison.
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    const QRgb key = image.pixel(0, 0) & 0xFFFFFFu;
    const auto width = std::size_t(image.width());
    std::vector<quint8> inside(width * std::size_t(image.height()));
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        quint8* out = inside.data() + std::size_t(y) * width;
        for (std::size_t x = 0; x < width; ++x)
            out[x] = quint8((row[x] & 0xFFFFFFu) != key);
    }
    return inside;
}

} // namespace

std::optional<QString> KeyColourProblem(const QImage& normal) {
    const QImage image = normal.convertToFormat(QImage::Format_RGB32);
    const QRgb key = image.pixel(0, 0) & 0xFFFFFFu;
    const int right = image.width() - 1;
    const int bottom = image.height() - 1;
    for (const QPoint corner : {QPoint(right, 0), QPoint(0, bottom), QPoint(right, bottom)}) {
        if ((image.pixel(corner) & 0xFFFFFFu) != key)
            return QCoreApplication::translate(
                       "Branding",
                       "has no key colour #%1 (the colour of its top left pixel) at its corner %2,%3: "
                       "the window's outline would not be cut there")
                .arg(key, 6, 16, QLatin1Char('0'))
                .arg(corner.x())
                .arg(corner.y());
    }
    const std::vector<quint8> inside = Inside(image);
    // Of the 479200 pixels of an 800x599 skin, at least 239600 must differ from the key colour;
    // exactly half passes.
    const auto shaped = std::count(inside.begin(), inside.end(), quint8(1));
    // the window is what is left: a skin of nothing but its key colour has no window
    if (shaped * 2 < qint64(inside.size()))
        return QCoreApplication::translate(
                   "Branding", "is mostly its key colour #%1: less than half of it would be the window")
            .arg(key, 6, 16, QLatin1Char('0'));
    return std::nullopt;
}

qint64 OutlineMismatch(const QImage& normal, const QImage& large) {
    const int width = normal.width();
    const int height = normal.height();
    // The block lookup below needs a mask of exactly twice the width and height and could
    // otherwise read past its end, so here every pixel counts as differing.
    if (large.size() != normal.size() * 2)
        return qint64(width) * height;
    const std::vector<quint8> small = Inside(normal);
    const std::vector<quint8> big = Inside(large);
    const auto at = [&](int x, int y) {
        return big[std::size_t(y) * std::size_t(width) * 2 + std::size_t(x)];
    };
    qint64 mismatch = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The 1x pixel (3, 5) lies over the 2x pixels (6, 10), (7, 10), (6, 11) and (7, 11).
            const int count = int(at(2 * x, 2 * y)) + int(at(2 * x + 1, 2 * y)) + int(at(2 * x, 2 * y + 1)) +
                              int(at(2 * x + 1, 2 * y + 1));
            const bool in = small[std::size_t(y) * std::size_t(width) + std::size_t(x)];
            if ((in && count == 0) || (!in && count == 4))
                ++mismatch;
        }
    }
    return mismatch;
}

std::optional<QString> OutlineProblem(const QImage& normal, const QImage& large) {
    const qint64 pixels = qint64(normal.width()) * normal.height();
    // An 800x599 skin may differ at 479 pixels and a 200x250 one at 50; the floor of 4 matters
    // only below 4000 pixels.
    const qint64 tolerance = std::max<qint64>(4, pixels / 1000);
    const qint64 mismatch = OutlineMismatch(normal, large);
    if (mismatch <= tolerance)
        return std::nullopt;
    return QCoreApplication::translate(
               "Branding", "has an outline that differs from the 1x picture's at %1 pixels (at most %2 may)")
        .arg(mismatch)
        .arg(tolerance);
}

} // namespace orvane
