#include "game/options_file.h"

#include "util/errors.h"
#include "util/ini.h"
#include "util/paths.h"

#include <QDir>

#include <array>

namespace orvane {

namespace {

const QString Video = QStringLiteral("Video");
const QString Game = QStringLiteral("Game");

struct Resolution {
    const char* width;
    const char* height;
};
constexpr std::array<Resolution, 5> Resolutions{
    {{"640", "480"}, {"800", "600"}, {"1024", "768"}, {"1280", "960"}, {"1280", "1024"}}};
constexpr std::array<int, 2> ColorDepths{32, 16};
constexpr std::array<const char*, 4> RefreshRates{"60", "75", "85", "100"};
constexpr int LootingCount = 5;

template <typename Array, typename Value>
std::optional<int> IndexOf(const Array& values, const Value& value) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i] == value)
            return int(i);
    }
    return std::nullopt;
}

template <typename Array> bool InRange(const std::optional<int>& index, const Array& values) {
    return index && *index >= 0 && std::size_t(*index) < values.size();
}

} // namespace

QStringList ResolutionItems() {
    QStringList items;
    for (const Resolution& r : Resolutions)
        items << QStringLiteral("%1x%2").arg(QLatin1String(r.width), QLatin1String(r.height));
    return items;
}

QStringList ColorDepthItems() {
    return {QStringLiteral("32 Bit"), QStringLiteral("16 Bit")};
}

QStringList RefreshRateItems() {
    QStringList items;
    for (const char* rate : RefreshRates)
        items << QLatin1String(rate) + QStringLiteral(" hz");
    return items;
}

QStringList LootingItems() {
    return {QStringLiteral("Finders Keepers"), QStringLiteral("Random"),
            QStringLiteral("Random including spoil"), QStringLiteral("By turn"),
            QStringLiteral("By turn including spoil")};
}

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
    return FindCaseInsensitive(QDir::currentPath() + QStringLiteral("/system/option.ini"));
}

void LoadOptionFile(const QString& path, GameOptions& options) {
    const IniFile ini(path);
    qint64 sum = 0;
    // a pair too large to add matches no resolution
    const bool summed =
        !__builtin_add_overflow(ini.ReadInteger(Video, QStringLiteral("GamePlayViewportX"), 0),
                                ini.ReadInteger(Video, QStringLiteral("GamePlayViewportY"), 0), &sum);
    for (std::size_t i = 0; summed && i < Resolutions.size(); ++i) {
        if (QByteArray(Resolutions[i].width).toLongLong() + QByteArray(Resolutions[i].height).toLongLong() ==
            sum)
            options.Resolution = int(i);
    }
    if (const auto depth = IndexOf(ColorDepths, ini.ReadInteger(Video, QStringLiteral("ColorBits"), 0)))
        options.ColorDepth = depth;
    if (const auto rate = IndexOf(
            RefreshRates, QByteArray::number(ini.ReadInteger(Video, QStringLiteral("RefreshRate"), 0))))
        options.RefreshRate = rate;
    options.LowDetails =
        ParseBooleanText(ini.ReadString(Video, QStringLiteral("IsKeepMinFrameRate"), QStringLiteral("true")));
    options.FullScreen =
        ParseBooleanText(ini.ReadString(Video, QStringLiteral("StartupFullScreen"), QStringLiteral("false")));
    const qint64 looting = ini.ReadInteger(Game, QStringLiteral("PartyLooting"), 0);
    options.Looting =
        looting >= 0 && looting < LootingCount ? std::optional<int>(int(looting)) : std::nullopt;
}

void SaveOptionFile(const QString& path, const GameOptions& options) {
    IniFile ini(path);
    if (InRange(options.Resolution, Resolutions)) {
        const Resolution& r = Resolutions[std::size_t(*options.Resolution)];
        ini.WriteString(Video, QStringLiteral("GamePlayViewportX"), QLatin1String(r.width));
        ini.WriteString(Video, QStringLiteral("GamePlayViewportY"), QLatin1String(r.height));
    }
    if (InRange(options.ColorDepth, ColorDepths))
        ini.WriteInteger(Video, QStringLiteral("ColorBits"), ColorDepths[std::size_t(*options.ColorDepth)]);
    if (InRange(options.RefreshRate, RefreshRates))
        ini.WriteString(Video, QStringLiteral("RefreshRate"),
                        QLatin1String(RefreshRates[std::size_t(*options.RefreshRate)]));
    const auto boolText = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    ini.WriteString(Video, QStringLiteral("IsKeepMinFrameRate"), boolText(options.LowDetails));
    ini.WriteString(Video, QStringLiteral("StartupFullScreen"), boolText(options.FullScreen));
    if (options.Looting && *options.Looting >= 0 && *options.Looting < LootingCount)
        ini.WriteInteger(Game, QStringLiteral("PartyLooting"), *options.Looting);
}

} // namespace orvane
