/*
 * Answers a picture request from the branding first and falls back to the compiled-in picture,
 * which the loaders choose by language and, through PictureRatio(), by screen density.
 */
#include "skin/look.h"

#include "skin/skin.h"

#include <QFileInfo>

namespace orvane {

const PicturePair* Look::branded(const QString& builtInPath) const {
    // The folder is dropped: ":/assets/icon.png" is looked up as "icon.png", so a branding picture
    // matches by file name alone.
    return branding_.picture(QFileInfo(builtInPath).fileName());
}

PicturePair Look::skin(const QString& builtInPath) const {
    if (const PicturePair* pair = branded(builtInPath))
        return *pair;
    return LoadPicturePair(builtInPath, PictureRatio());
}

QPixmap Look::picture(const QString& builtInPath) const {
    if (const PicturePair* pair = branded(builtInPath))
        return PixmapFor(*pair, PictureRatio());
    return LoadPicture(builtInPath, PictureRatio());
}

QIcon Look::icon() const {
    const QString builtIn = QStringLiteral(":/assets/icon.png");
    if (const PicturePair* pair = branded(builtIn)) {
        QIcon icon;
        icon.addPixmap(QPixmap::fromImage(pair->normal));
        icon.addPixmap(QPixmap::fromImage(pair->large));
        return icon;
    }
    return QIcon(builtIn);
}

} // namespace orvane
