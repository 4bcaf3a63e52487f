#include "tests/branding/branding_fixture.h"

#include <QDir>
#include <QPainter>
#include <QPolygon>

#include <gtest/gtest.h>

namespace orvane::test {

QRgb FittingColour(const QString& fileName) {
    const size_t hash = qHash(fileName);
    // dark enough never to be the key colour, different for every picture
    return qRgb(int(40 + hash % 150), int(20 + (hash / 150) % 100), int(60 + (hash / 15000) % 150));
}

QImage FittingPicture(const PictureSlot& place, int scale) {
    QImage picture(place.size, QImage::Format_RGB32);
    picture.fill(FittingColour(QString::fromLatin1(place.fileName)));
    if (place.shaped) {
        QPainter painter(&picture);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 255, 0));
        const int w = place.size.width();
        const int h = place.size.height();
        constexpr int cut = 12;
        painter.drawPolygon(QPolygon({QPoint(0, 0), QPoint(cut, 0), QPoint(0, cut)}));
        painter.drawPolygon(QPolygon({QPoint(w, 0), QPoint(w - cut, 0), QPoint(w, cut)}));
        painter.drawPolygon(QPolygon({QPoint(0, h), QPoint(cut, h), QPoint(0, h - cut)}));
        painter.drawPolygon(QPolygon({QPoint(w, h), QPoint(w - cut, h), QPoint(w, h - cut)}));
    }
    if (scale == 1)
        return picture;
    return picture.scaled(place.size * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

void WriteFittingBranding(const QString& folder, const QStringList& groups) {
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const PictureSlot& place : BrandingPictures()) {
        if (!groups.isEmpty() && !groups.contains(QString::fromLatin1(place.group)))
            continue;
        const QString name = QString::fromLatin1(place.fileName);
        ASSERT_TRUE(FittingPicture(place, 1).save(folder + u'/' + name, "PNG"));
        ASSERT_TRUE(FittingPicture(place, 2).save(folder + u'/' + LargeFileName(name), "PNG"));
    }
}

} // namespace orvane::test
