#pragma once

#include <QImage>
#include <QString>

#include <optional>

namespace orvane {

// Why a skin at 1x cannot shape its window, or nothing when it can: its key colour (the colour of
// pixel (0, 0), which the window leaves out of its shape) must be at every corner, so the window's
// outline is cut there, and the rest of the picture must keep enough pixels to be a window.
std::optional<QString> KeyColourProblem(const QImage& normal);

// Pixels of the 1x outline that the 2x picture, scaled down, disagrees about: a pixel counts when the
// 2x block under it is wholly inside its own outline while the 1x pixel is outside, or wholly outside
// while it is inside. Blocks that are partly inside (smoothed edges) agree with either.
qint64 OutlineMismatch(const QImage& normal, const QImage& large);

// Why the 2x skin's outline does not match the 1x one, or nothing when it matches within a small
// tolerance (a thousandth of the pixels, and at least a few).
std::optional<QString> OutlineProblem(const QImage& normal, const QImage& large);

} // namespace orvane
