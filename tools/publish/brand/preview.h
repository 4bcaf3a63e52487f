#pragma once

#include "skin/look.h"

#include <QImage>

namespace orvane::publish {

// What players see with `look`: the main window as it stands between passes (the play button shown)
// and, beside it, the game options dialog, on a dark ground, at the screens' device pixel ratio (the
// @2x pictures above 1x). Needs a QApplication (the offscreen platform will do).
QImage RenderBrandPreview(const Look& look);

} // namespace orvane::publish
