#pragma once

#include "skin/look.h"

#include <QImage>

namespace orvane::publish {

// What players see with `look`: the main window as it stands between passes (the play button shown)
// and, beside it, the game options dialog, drawn at 1x on a dark ground. Needs a QApplication (the
// offscreen platform will do).
QImage RenderBrandPreview(const Look& look);

} // namespace orvane::publish
