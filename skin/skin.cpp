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

namespace orvane {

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
    QVector<QRect> runs;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width();) {
            while (x < image.width() && (row[x] & 0xFFFFFFu) == key)
                ++x;
            const int start = x;
            while (x < image.width() && (row[x] & 0xFFFFFFu) != key)
                ++x;
            if (x > start)
                runs.append(QRect(start, y, x - start, 1));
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
        const QFileInfo file(path);
        const QString large =
            file.path() + QLatin1Char('/') + file.completeBaseName() + QStringLiteral("@2x.") + file.suffix();
        QPixmap picture(large);
        if (!picture.isNull()) {
            picture.setDevicePixelRatio(2.0);
            return picture;
        }
    }
    return QPixmap(path);
}

qreal PictureRatio() {
    qreal ratio = 1.0;
    for (const QScreen* screen : QGuiApplication::screens())
        ratio = std::max(ratio, screen->devicePixelRatio());
    return ratio;
}

SkinnedWindow::SkinnedWindow(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {}

void SkinnedWindow::setSkin(const QString& path) {
    skinImage_ = QImage(PictureInLanguage(path));
    skinPicture_ = LoadPicture(path, PictureRatio());
    setMask(SkinRegion(skinImage_));
    update();
}

void SkinnedWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // the window is made but not yet mapped: until its first paint the window system shows the skin
    if (!skinPicture_.isNull()) {
        const QSize pixels = (QSizeF(size()) * devicePixelRatioF()).toSize();
        QImage picture = skinPicture_.toImage();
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
