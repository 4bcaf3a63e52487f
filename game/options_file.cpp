/*
 * Turns the game's option file into a GameOptions and back, and builds the lists of choices to
 * offer. LoadOptionFile replaces a video number only when the stored one is acceptable, so
 * defaults set by the caller beforehand survive a missing or odd value. SaveOptionFile writes what
 * OptionFileEntries derives, which leaves out unset options. The size and rate lists take in the
 * file's own value, so an unusual setting can still be selected.
 */
#include "game/options_file.h"

#include "util/errors.h"
#include "util/game_files.h"
#include "util/ini.h"
#include "util/paths.h"

#include <QCoreApplication>
#include <QDir>

#include <algorithm>
#include <array>

namespace orvane {

namespace {

const QString Video = QStringLiteral("Video");
const QString Game = QStringLiteral("Game");

// the sizes the game offered before it asked the screen
constexpr std::array<QSize, 5> ClassicResolutions{
    {QSize(640, 480), QSize(800, 600), QSize(1024, 768), QSize(1280, 960), QSize(1280, 1024)}};
constexpr std::array<int, 4> ClassicRefreshRates{60, 75, 85, 100};
// Must equal the number of LootingItems, since the file stores an index into them, 0 to 4.
constexpr int LootingCount = 5;
// larger values are no screen's: they are left out rather than shown
constexpr qint64 LargestSide = 100000;
constexpr qint64 HighestRate = 1000;

// Zero is refused as well, so a missing key, which is read as 0, counts as no value.
bool InRange(qint64 value, qint64 highest) {
    return value > 0 && value <= highest;
}

} // namespace

GameOptions DefaultGameOptions(QSize screenSize) {
    GameOptions options;
    // With an unknown screen size Resolution stays unset, and no viewport keys are written for it.
    if (screenSize.width() > 0 && screenSize.height() > 0)
        options.Resolution = screenSize;
    options.ColorBits = 32;
    options.RefreshRate = 60;
    options.Looting = 0;
    return options;
}

QList<QSize> ResolutionChoices(const ScreenSizes& screens, const std::optional<QSize>& fromFile) {
    QList<QSize> choices = screens.modes + screens.current;
    // Without a mode list the classic sizes fill in, bounded by the largest width and the largest
    // height of the current screens. A single 1280x800 screen admits the sizes up to 1024x768, as
    // 1280x960 is too high; with no current screen all five are offered.
    if (screens.modes.isEmpty()) {
        QSize largest;
        for (QSize size : screens.current)
            largest = largest.expandedTo(size);
        for (QSize classic : ClassicResolutions) {
            if (screens.current.isEmpty() ||
                (classic.width() <= largest.width() && classic.height() <= largest.height()))
                choices.append(classic);
        }
    }
    if (fromFile)
        choices.append(*fromFile);
    std::sort(choices.begin(), choices.end(), [](QSize a, QSize b) {
        return a.width() != b.width() ? a.width() < b.width() : a.height() < b.height();
    });
    // unique drops only neighbouring duplicates, so it relies on the sort by width and then
    // height.
    choices.erase(std::unique(choices.begin(), choices.end()), choices.end());
    return choices;
}

QList<int> RefreshRateChoices(const std::optional<int>& fromFile) {
    QList<int> choices(ClassicRefreshRates.begin(), ClassicRefreshRates.end());
    // A rate already listed is not added twice; 70 is added and sorted in between 60 and 75.
    if (fromFile && !choices.contains(*fromFile)) {
        choices.append(*fromFile);
        std::sort(choices.begin(), choices.end());
    }
    return choices;
}

QList<int> ColorBitsChoices() {
    return {32, 16};
}

QString ResolutionText(QSize size) {
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

QString RefreshRateText(int hertz) {
    return QCoreApplication::translate("GameOptions", "%1 Hz").arg(hertz);
}

QString ColorBitsText(int bits) {
    return QCoreApplication::translate("GameOptions", "%1 Bit").arg(bits);
}

QStringList LootingItems() {
    return {QCoreApplication::translate("GameOptions", "Finders Keepers"),
            QCoreApplication::translate("GameOptions", "Random"),
            QCoreApplication::translate("GameOptions", "Random including spoil"),
            QCoreApplication::translate("GameOptions", "By turn"),
            QCoreApplication::translate("GameOptions", "By turn including spoil")};
}

// Takes true or false in any letter case, or a whole number with an optional sign: "-0" and "000"
// are false, "12" is true. An empty text, a lone sign and "1.5" throw ConvertError.
bool ParseBooleanText(const QString& text) {
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    // a decimal number of any size: only whether it is zero matters
    QStringView digits(text);
    if (digits.startsWith(u'+') || digits.startsWith(u'-'))
        digits = digits.sliced(1);
    bool number = !digits.isEmpty();
    bool zero = true;
    for (QChar c : digits) {
        number = number && c >= u'0' && c <= u'9';
        zero = zero && c == u'0';
    }
    if (!number)
        throw ConvertError(QStringLiteral("'%1' is not a valid boolean value").arg(text));
    return !zero;
}

QString CurrentOptionFilePath() {
    // The working directory at the time of the call decides which file is meant.
    return FindCaseInsensitive(JoinPath(QDir::currentPath() + u'/', GameOptionFile().toLower()));
}

void LoadOptionFile(const QString& path, GameOptions& options) {
    const IniFile ini(path);
    const qint64 width = ini.ReadInteger(Video, QStringLiteral("GamePlayViewportX"), 0);
    const qint64 height = ini.ReadInteger(Video, QStringLiteral("GamePlayViewportY"), 0);
    // Both sides must be in range or neither is taken: 1920 by 0 keeps the caller's resolution.
    if (InRange(width, LargestSide) && InRange(height, LargestSide))
        options.Resolution = QSize(int(width), int(height));
    const qint64 bits = ini.ReadInteger(Video, QStringLiteral("ColorBits"), 0);
    if (bits == 32 || bits == 16)
        options.ColorBits = int(bits);
    const qint64 rate = ini.ReadInteger(Video, QStringLiteral("RefreshRate"), 0);
    if (InRange(rate, HighestRate))
        options.RefreshRate = int(rate);
    // A value that is no boolean throws here, when the numbers above are already stored and
    // looting is not yet read.
    options.LowDetails =
        ParseBooleanText(ini.ReadString(Video, QStringLiteral("IsKeepMinFrameRate"), QStringLiteral("true")));
    options.FullScreen =
        ParseBooleanText(ini.ReadString(Video, QStringLiteral("StartupFullScreen"), QStringLiteral("false")));
    // Here the 0 of a missing key is a valid choice, so it replaces the caller's value, unlike the
    // video numbers.
    const qint64 looting = ini.ReadInteger(Game, QStringLiteral("PartyLooting"), 0);
    if (looting >= 0 && looting < LootingCount)
        options.Looting = int(looting);
}

QList<OptionFileEntry> OptionFileEntries(const GameOptions& options) {
    QList<OptionFileEntry> entries;
    if (options.Resolution) {
        entries.append(
            {Video, QStringLiteral("GamePlayViewportX"), QString::number(options.Resolution->width())});
        entries.append(
            {Video, QStringLiteral("GamePlayViewportY"), QString::number(options.Resolution->height())});
    }
    if (options.ColorBits)
        entries.append({Video, QStringLiteral("ColorBits"), QString::number(*options.ColorBits)});
    if (options.RefreshRate)
        entries.append({Video, QStringLiteral("RefreshRate"), QString::number(*options.RefreshRate)});
    const auto boolText = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    // The two switches have no unset state, so they are written on every save.
    entries.append({Video, QStringLiteral("IsKeepMinFrameRate"), boolText(options.LowDetails)});
    entries.append({Video, QStringLiteral("StartupFullScreen"), boolText(options.FullScreen)});
    // The same range as on loading, so an index such as 5 is left out.
    if (options.Looting && *options.Looting >= 0 && *options.Looting < LootingCount)
        entries.append({Game, QStringLiteral("PartyLooting"), QString::number(*options.Looting)});
    return entries;
}

// An unset option causes no write, so its old key is not cleared here.
void SaveOptionFile(const QString& path, const GameOptions& options) {
    IniFile ini(path);
    for (const OptionFileEntry& entry : OptionFileEntries(options))
        ini.WriteString(entry.section, entry.key, entry.value);
}

} // namespace orvane
