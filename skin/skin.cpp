#include "skin/skin.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPalette>
#include <QPixmap>
#include <QVector>
#include <QWindow>

namespace orvane {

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

void ApplySkin(QWidget& window, const QImage& skin) {
    QPalette palette = window.palette();
    palette.setBrush(QPalette::Window, QBrush(QPixmap::fromImage(skin)));
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    window.setMask(SkinRegion(skin));
    window.update();
}

SkinnedWindow::SkinnedWindow(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {}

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
