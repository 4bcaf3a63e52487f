/*
 * Holds the fixed list of pictures a branding may replace and derives the 2x file name from the 1x
 * one. The folder check walks the list, gathers slots with equal group text and looks for both
 * files of each slot.
 */
#include "branding/picture_table.h"

#include <array>

namespace orvane {
namespace {

constexpr QSize kMainWindow(800, 599);
constexpr QSize kDialog(200, 250);
constexpr QSize kPlay(96, 99);
constexpr QSize kWideButton(101, 27);
constexpr QSize kClose(20, 20);
constexpr QSize kOptions(52, 15);
constexpr QSize kIcon(256, 256);

// Groups are reported in the order they first appear here, which decides the problem the log line
// names. Sizes are for 1x: the 2x skin must be 1600x1198.
constexpr std::array kPictures{
    PictureSlot{"skin", "skin.png", kMainWindow, true},
    PictureSlot{"dialog_skin", "dialog_skin.png", kDialog, true},
    PictureSlot{"play", "play_normal.png", kPlay, false},
    PictureSlot{"play", "play_hover.png", kPlay, false},
    PictureSlot{"play", "play_down.png", kPlay, false},
    PictureSlot{"fullcheck", "fullcheck_normal.png", kWideButton, false},
    PictureSlot{"fullcheck", "fullcheck_hover.png", kWideButton, false},
    PictureSlot{"fullcheck", "fullcheck_down.png", kWideButton, false},
    PictureSlot{"exit", "exit_normal.png", kWideButton, false},
    PictureSlot{"exit", "exit_hover.png", kWideButton, false},
    PictureSlot{"exit", "exit_down.png", kWideButton, false},
    PictureSlot{"close", "close_normal.png", kClose, false},
    PictureSlot{"close", "close_hover.png", kClose, false},
    PictureSlot{"close", "close_down.png", kClose, false},
    PictureSlot{"options", "options_normal.png", kOptions, false},
    PictureSlot{"options", "options_hover.png", kOptions, false},
    PictureSlot{"options", "options_down.png", kOptions, false},
    PictureSlot{"icon", "icon.png", kIcon, false},
};

} // namespace

std::span<const PictureSlot> BrandingPictures() {
    return kPictures;
}

QString LargeFileName(const QString& fileName) {
    // In "skin.png" the last dot is at 4, giving "skin", "@2x" and ".png"; a name without a dot
    // gets the mark at its end.
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot < 0)
        return fileName + QStringLiteral("@2x");
    return fileName.left(dot) + QStringLiteral("@2x") + fileName.mid(dot);
}

} // namespace orvane
