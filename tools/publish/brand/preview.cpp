#include "tools/publish/brand/preview.h"

#include "game/options_dialog.h"
#include "launcher/main_window.h"

#include <QPainter>

namespace orvane::publish {
namespace {

constexpr int kGap = 24;
const QColor kGround(0x20, 0x24, 0x2C);

// The widget drawn as the window system shows it: only the pixels of its shape.
QImage Shaped(QWidget& window) {
    QImage drawn(window.size(), QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    window.render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
    QImage picture(window.size(), QImage::Format_ARGB32_Premultiplied);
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
    const QImage main = Shaped(mainWindow);
    const QImage dialog = Shaped(optionsDialog);

    QImage preview(kGap + main.width() + kGap + dialog.width() + kGap,
                   kGap + std::max(main.height(), dialog.height()) + kGap, QImage::Format_RGB32);
    preview.fill(kGround);
    QPainter painter(&preview);
    painter.drawImage(kGap, kGap, main);
    painter.drawImage(kGap + main.width() + kGap, kGap, dialog);
    return preview;
}

} // namespace orvane::publish
