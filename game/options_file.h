#pragma once

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

namespace orvane {

// The launcher's view of the game's option file: seven keys in [Video] and [Game]. No value means the
// file held nothing usable for that key.
struct GameOptions {
    std::optional<QSize> Resolution; // GamePlayViewportX and GamePlayViewportY, both positive
    std::optional<int> ColorBits;    // 32 or 16
    std::optional<int> RefreshRate;  // in Hz, positive
    bool LowDetails = true;          // IsKeepMinFrameRate
    bool FullScreen = false;         // StartupFullScreen
    std::optional<int> Looting;      // PartyLooting, the index of LootingItems(), 0 .. 4

    bool operator==(const GameOptions&) const = default;
};

// What the dialog shows for a key the file does not hold: the screen's size (what starting the game
// writes when there is no option file), 32 bits, 60 Hz, "Finders Keepers", low details on, full screen
// off.
GameOptions DefaultGameOptions(QSize screenSize);

// What the screens offer, in device pixels.
struct ScreenSizes {
    QList<QSize> modes;   // the video modes the window system lists; empty where it lists none
    QList<QSize> current; // each screen's size now
};

// The resolutions to offer: the screens' modes and current sizes and the file's own value (added when
// the screens lack it), each once, smallest first. Where the window system lists no modes, the five
// classic sizes that fit the largest screen are offered as well.
QList<QSize> ResolutionChoices(const ScreenSizes& screens, const std::optional<QSize>& fromFile);
// The refresh rates to offer: 60, 75, 85 and 100 Hz and the file's own value, each once, lowest first.
QList<int> RefreshRateChoices(const std::optional<int>& fromFile);
// The colour depths to offer, 32 then 16.
QList<int> ColorBitsChoices();

// The texts of the list items: "1280x1024", "60 Hz", "32 Bit"; the loot list's five in index order.
QString ResolutionText(QSize size);
QString RefreshRateText(int hertz);
QString ColorBitsText(int bits);
QStringList LootingItems();

// "true"/"false" in any letter case, or a decimal number (zero is false). Anything else raises
// ConvertError "'<text>' is not a valid boolean value".
bool ParseBooleanText(const QString& text);

// The option file of the game folder that is the current directory: "system/option.ini" under it, found
// whatever the letter case of its names.
QString CurrentOptionFilePath();

// Reads the keys in their fixed order into `options`, leaving a field as it is when its key is missing
// or holds nothing usable. A Boolean text that does not convert raises ConvertError; the fields read
// before it are already set and the ones after it keep their value.
void LoadOptionFile(const QString& path, GameOptions& options);

// One key the option file gets from the options, as SaveOptionFile writes it.
struct OptionFileEntry {
    QString section;
    QString key;
    QString value;
};

// The keys that SaveOptionFile writes for `options`, in its order: a field without a value gives none.
QList<OptionFileEntry> OptionFileEntries(const GameOptions& options);

// Writes the seven keys in their fixed order, each replacing only its own key. A field without a value
// writes nothing, so the file keeps its value for those keys. A refused write raises "Unable to write to
// <path>" and the writes after it are not made.
void SaveOptionFile(const QString& path, const GameOptions& options);

} // namespace orvane
