#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

namespace orvane {

// Where a window of `size` goes on a screen whose work area is `available`: centred, and moved so it lies
// wholly inside the area; a window larger than the area keeps its top-left corner in it.
QPoint PlaceWindow(QSize size, const QRect& available);

// The device pixel ratio to show a window of `size` (in 1x pixels) at, on a work area of
// `availablePixels` device pixels shown at `ratio`: nothing when the window fits as it is, else the
// largest whole ratio below `ratio` at which it fits, and 1 when none does. Whole ratios keep the
// window's shape exact: each skin pixel stays a whole block of device pixels.
std::optional<qreal> LoweredRatio(QSize size, QSize availablePixels, qreal ratio);

} // namespace orvane
