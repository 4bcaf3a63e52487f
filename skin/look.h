#pragma once

#include "branding/branding.h"

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace orvane {

// Where a window's pictures come from: an operator's branding where it holds the picture, the pictures
// compiled in (in the player's language) everywhere else.
class Look {
public:
    Look() = default;
    explicit Look(Branding branding) : branding_(std::move(branding)) {}

    // The skin whose built-in form is `builtInPath` (":/assets/skin.png"), decoded once.
    PicturePair skin(const QString& builtInPath) const;
    // A button's look whose built-in form is `builtInPath`, for the screens' ratio.
    QPixmap picture(const QString& builtInPath) const;
    // The program's icon at 1x and 2x.
    QIcon icon() const;

    const Branding& branding() const { return branding_; }

private:
    // the branding's pair for the file that `builtInPath` names, or null
    const PicturePair* branded(const QString& builtInPath) const;

    Branding branding_;
};

} // namespace orvane
