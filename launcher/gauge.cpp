/*
 * Keeps a position within 0 and a maximum and paints it as two adjoining rectangles.
 */
#include "launcher/gauge.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace orvane {

GaugeBar::GaugeBar(const QColor& fill, const QColor& background, QWidget* parent)
    : QWidget(parent), fill_(fill), background_(background) {
    // Qt does not clear the background first, so paintEvent must cover the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void GaugeBar::SetMax(qint64 maximum) {
    max_ = std::max<qint64>(maximum, 0);
    // Lowering the maximum pulls the position down with it.
    pos_ = std::min(pos_, max_);
    update();
}

void GaugeBar::SetPos(qint64 position) {
    // std::clamp needs an upper bound not below 0, which SetMax guarantees.
    const qint64 clamped = std::clamp<qint64>(position, 0, max_);
    if (clamped == pos_)
        return;
    pos_ = clamped;
    update();
}

// Rounds down: 1 of 3 at width 200 gives 66, and only the full position fills the bar.
int GaugeBar::FilledWidth() const {
    if (max_ <= 0)
        return 0;
    // in floating point: sizes of several gigabytes times the width would overflow
    return int(std::floor(double(pos_) / double(max_) * width()));
}

void GaugeBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int filled = FilledWidth();
    painter.fillRect(QRect(0, 0, filled, height()), fill_);
    painter.fillRect(QRect(filled, 0, width() - filled, height()), background_);
}

} // namespace orvane
