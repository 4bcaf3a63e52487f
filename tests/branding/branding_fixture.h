#pragma once

#include "branding/picture_table.h"

#include <QImage>
#include <QString>
#include <QStringList>

namespace orvane::test {

// The picture `place` names that fits, at `scale` 1 or 2: a flat colour of its own, a skin cut at its
// four corners by its key colour #00FF00, the 2x form the 1x one doubled pixel for pixel.
QImage FittingPicture(const PictureSlot& place, int scale);

// Writes the fitting pictures of `groups` ("skin", "play", ...; all of them when empty) into `folder`,
// each at 1x and 2x.
void WriteFittingBranding(const QString& folder, const QStringList& groups = {});

// The 1x colour FittingPicture gives the picture named `fileName`.
QRgb FittingColour(const QString& fileName);

} // namespace orvane::test
