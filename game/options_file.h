#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace orvane {

// The launcher's view of the game's option file: seven keys in [Video] and [Game]. A list choice is the
// index of its item; no value means the file held nothing that matches an item.
struct GameOptions {
    std::optional<int> Resolution;  // "640x480" .. "1280x1024", matched by the sum of the two viewport values
    std::optional<int> ColorDepth;  // 0 "32 Bit", 1 "16 Bit"
    std::optional<int> RefreshRate; // 0 "60 hz", 1 "75 hz", 2 "85 hz", 3 "100 hz"
    bool LowDetails = false;        // IsKeepMinFrameRate
    bool FullScreen = false;        // StartupFullScreen
    std::optional<int> Looting;     // PartyLooting, 0 .. 4

    bool operator==(const GameOptions&) const = default;
};

// The items of the four lists, in order.
QStringList ResolutionItems();
QStringList ColorDepthItems();
QStringList RefreshRateItems();
QStringList LootingItems();

// "true"/"false" in any letter case, or a decimal number (zero is false). Anything else raises
// ConvertError "'<text>' is not a valid boolean value".
bool ParseBooleanText(const QString& text);

// The option file of the game folder that is the current directory: "system/option.ini" under it, found
// whatever the letter case of its names.
QString CurrentOptionFilePath();

// Reads the keys in their fixed order into `options`. A Boolean text that does not convert raises
// ConvertError; the fields read before it are already set and the ones after it keep their value.
void LoadOptionFile(const QString& path, GameOptions& options);

// Writes the seven keys in their fixed order, each replacing only its own key. A list without a choice
// writes nothing, so the file keeps its value for those keys. A refused write raises "Unable to write to
// <path>" and the writes after it are not made.
void SaveOptionFile(const QString& path, const GameOptions& options);

} // namespace orvane
