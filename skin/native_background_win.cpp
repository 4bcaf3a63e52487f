#include "skin/native_background.h"

namespace orvane {

// Windows has no background of its own to give a window: the toolkit answers WM_ERASEBKGND itself and
// paints the first frame, the skin, in the window's first WM_PAINT, so there is nothing to set.
void SetNativeBackground(QWidget& /*window*/, const QImage& /*picture*/) {}

} // namespace orvane
