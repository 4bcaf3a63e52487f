#include "tools/publish/brand/preview.h"

#include "game/options_dialog.h"
#include "launcher/main_window.h"
#include "skin/skin.h"

#include <QPainter>

#include <algorithm>

namespace orvane::publish {
namespace {

constexpr int kGap = 24;
const QColor kGround(0x20, 0x24, 0x2C);

// The widget drawn as the window system shows it, at `ratio`: only the pixels of its shape.
QImage Shaped(QWidget& window, qreal ratio) {
    QImage drawn(window.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    drawn.setDevicePixelRatio(ratio);
    drawn.fill(Qt::transparent);
    window.render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
    QImage picture(window.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setClipRegion(window.mask().isEmpty() ? QRegion(window.rect()) : window.mask());
    painter.drawImage(0, 0, drawn);
    return picture;
}

} // namespace

QImage RenderBrandPreview(const Look& look) {
    // no settings, no log and no session: the windows are only drawn, never shown or activated
    MainWindow mainWindow(LauncherPaths{}, look);
    if (auto* play = mainWindow.findChild<QWidget*>(QStringLiteral("playButton")))
        play->show();
    OptionsDialog optionsDialog(look);
    // the ratio the pictures were chosen for
    const qreal ratio = PictureRatio();
    const QImage main = Shaped(mainWindow, ratio);
    const QImage dialog = Shaped(optionsDialog, ratio);

    const QSize size(kGap + mainWindow.width() + kGap + optionsDialog.width() + kGap,
                     kGap + std::max(mainWindow.height(), optionsDialog.height()) + kGap);
    QImage preview(size * ratio, QImage::Format_RGB32);
    preview.setDevicePixelRatio(ratio);
    preview.fill(kGround);
    QPainter painter(&preview);
    painter.drawImage(kGap, kGap, main);
    painter.drawImage(kGap + mainWindow.width() + kGap, kGap, dialog);
    return preview;
}

} // namespace orvane::publish
