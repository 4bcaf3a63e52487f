#include "skin/skin.h"

#include "skin/native_background.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QVector>
#include <QWindow>

#include <algorithm>
#include <cstring>
#include <vector>

namespace orvane {
namespace {

QString LargePath(const QString& path) {
    const QFileInfo file(path);
    return file.path() + QLatin1Char('/') + file.completeBaseName() + QStringLiteral("@2x.") + file.suffix();
}

} // namespace

QFont SkinFont(int pixelSize, bool bold) {
    QFont font;
    font.setFamilies(
        {QStringLiteral("Segoe UI"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

QRegion SkinRegion(const QImage& skin) {
    if (skin.isNull())
        return {};
    const QImage image = skin.convertToFormat(QImage::Format_RGB32);
    const QRgb key = image.pixel(0, 0) & 0xFFFFFFu;
    const int width = image.width();
    // one byte per pixel of a row, 1 where the key colour is: a loop the compiler runs on vectors, then
    // the runs found with memchr, so a row costs little more than its few edges
    std::vector<char> keyed(std::size_t(width) + 1);
    keyed[std::size_t(width)] = 1; // a stop past the row's end
    QVector<QRect> runs;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x)
            keyed[std::size_t(x)] = char((row[x] & 0xFFFFFFu) == key);
        const char* const begin = keyed.data();
        const char* const end = begin + width;
        for (const char* at = begin; at < end;) {
            const auto* start = static_cast<const char*>(std::memchr(at, 0, std::size_t(end - at)));
            if (start == nullptr)
                break;
            // the stop past the end ends every run
            const auto* stop = static_cast<const char*>(std::memchr(start, 1, std::size_t(end - start) + 1));
            runs.append(QRect(int(start - begin), y, int(stop - start), 1));
            at = stop;
        }
    }
    QRegion region;
    region.setRects(runs.constData(), int(runs.size()));
    return region;
}

QString PictureInLanguage(const QString& path, const QLocale& locale) {
    const QFileInfo file(path);
    const QString translated =
        file.path() + u'/' + QLocale::languageToCode(locale.language()) + u'/' + file.fileName();
    return QFileInfo::exists(translated) ? translated : path;
}

QPixmap LoadPicture(const QString& original, qreal devicePixelRatio) {
    const QString path = PictureInLanguage(original);
    if (devicePixelRatio > 1.0) {
        QPixmap picture(LargePath(path));
        if (!picture.isNull()) {
            picture.setDevicePixelRatio(2.0);
            return picture;
        }
    }
    return QPixmap(path);
}

PicturePair LoadPicturePair(const QString& original, qreal devicePixelRatio) {
    const QString path = PictureInLanguage(original);
    PicturePair pair{QImage(path), QImage()};
    if (devicePixelRatio > 1.0)
        pair.large = QImage(LargePath(path));
    return pair;
}

QPixmap PixmapFor(const PicturePair& pair, qreal devicePixelRatio) {
    if (devicePixelRatio > 1.0 && !pair.large.isNull()) {
        QPixmap picture = QPixmap::fromImage(pair.large);
        picture.setDevicePixelRatio(2.0);
        return picture;
    }
    return QPixmap::fromImage(pair.normal);
}

qreal PictureRatio() {
    qreal ratio = 1.0;
    for (const QScreen* screen : QGuiApplication::screens())
        ratio = std::max(ratio, screen->devicePixelRatio());
    return ratio;
}

SkinnedWindow::SkinnedWindow(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {}

void SkinnedWindow::setSkin(const QString& path) {
    setSkin(LoadPicturePair(path, PictureRatio()));
}

void SkinnedWindow::setSkin(const PicturePair& skin) {
    const qreal ratio = PictureRatio();
    skinImage_ = skin.normal;
    paintedImage_ = ratio > 1.0 && !skin.large.isNull() ? skin.large : skin.normal;
    skinPicture_ = PixmapFor(skin, ratio);
    setMask(SkinRegion(skinImage_));
    update();
}

void SkinnedWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // the window is made but not yet mapped: until its first paint the window system shows the skin
    if (!skinPicture_.isNull()) {
        const QSize pixels = (QSizeF(size()) * devicePixelRatioF()).toSize();
        QImage picture = paintedImage_;
        if (picture.size() != pixels)
            picture = picture.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        SetNativeBackground(*this, picture);
    }
}

void SkinnedWindow::paintEvent(QPaintEvent*) {
    if (skinPicture_.isNull())
        return;
    QPainter painter(this);
    // a 2x picture on a screen between 1x and 2x is scaled down smoothly
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(QRect(QPoint(), skinPicture_.deviceIndependentSize().toSize()), skinPicture_);
}

void SkinnedWindow::beginDrag(QPoint pressPoint) {
    dragging_ = true;
    pressPoint_ = pressPoint;
    // Some compositors (Wayland) do not let a program place its own window: hand the move to them.
    if (QGuiApplication::platformName() == QStringLiteral("wayland") && windowHandle())
        windowHandle()->startSystemMove();
}

void SkinnedWindow::dragTo(QPoint pointer) {
    if (!dragging_)
        return;
    move(pos() + pointer - pressPoint_);
}

void SkinnedWindow::endDrag() {
    dragging_ = false;
}

void SkinnedWindow::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // a press that a child control let through does not belong to the bare surface
    if (childAt(at) == nullptr)
        beginDrag(at);
    event->accept();
}

void SkinnedWindow::mouseMoveEvent(QMouseEvent* event) {
    dragTo(event->position().toPoint());
}

void SkinnedWindow::mouseReleaseEvent(QMouseEvent*) {
    endDrag();
}

} // namespace orvane
