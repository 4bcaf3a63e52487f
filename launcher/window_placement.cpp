#include "launcher/window_placement.h"

#include <algorithm>
#include <cmath>

namespace orvane {

QPoint PlaceWindow(QSize size, const QRect& available) {
    QPoint at(available.x() + (available.width() - size.width()) / 2,
              available.y() + (available.height() - size.height()) / 2);
    at.setX(std::max(std::min(at.x(), available.right() + 1 - size.width()), available.x()));
    at.setY(std::max(std::min(at.y(), available.bottom() + 1 - size.height()), available.y()));
    return at;
}

std::optional<qreal> LoweredRatio(QSize size, QSize availablePixels, qreal ratio) {
    const auto fits = [&](qreal r) {
        return std::ceil(size.width() * r) <= availablePixels.width() &&
               std::ceil(size.height() * r) <= availablePixels.height();
    };
    if (fits(ratio) || ratio <= 1.0)
        return std::nullopt;
    for (qreal whole = std::ceil(ratio) - 1; whole > 1; --whole) {
        if (fits(whole))
            return whole;
    }
    return 1.0;
}

} // namespace orvane
