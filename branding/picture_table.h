#pragma once

#include <QSize>
#include <QString>

#include <span>

namespace orvane {

// One picture of the launcher's look: its file name at 1x ("skin.png"; the 2x form is "skin@2x.png"),
// the size at 1x the window places it at, and whether a window takes its shape from it (its key colour).
struct PictureSlot {
    const char* group; // the pictures that come together: a skin, a button's three looks, the icon
    const char* fileName;
    QSize size;
    bool shaped;
};

// Every picture a branding folder may hold, with the names the built-in ones have.
std::span<const PictureSlot> BrandingPictures();

// "<name>@2x.<suffix>" for "<name>.<suffix>".
QString LargeFileName(const QString& fileName);

} // namespace orvane
