#include "game/options_file.h"

#include "tests/support/testutil.h"
#include "util/errors.h"

#include <gtest/gtest.h>

using namespace orvane;
using orvane::test::ReadFile;
using orvane::test::TempDir;
using orvane::test::WriteFile;

namespace {

using Choice = std::optional<int>;

GameOptions Options(std::optional<QSize> resolution, Choice bits, Choice rate, bool lowDetails,
                    bool fullScreen, Choice looting) {
    return {resolution, bits, rate, lowDetails, fullScreen, looting};
}

// What a missing file, folder or key reads as.
GameOptions Defaults() {
    return Options({}, {}, {}, true, false, 0);
}

GameOptions With(GameOptions options, auto change) {
    change(options);
    return options;
}

struct LoadCase {
    const char* name;
    QByteArray content; // empty: no file
    GameOptions expected;
    const char* error = nullptr;
};

class LoadOptionFileTest : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadOptionFileTest, SelectsWhatTheFileHolds) {
    const LoadCase& c = GetParam();
    TempDir dir;
    if (!c.content.isEmpty())
        WriteFile(dir.file("option.ini"), c.content);
    GameOptions options;
    if (c.error) {
        try {
            LoadOptionFile(dir.file("option.ini"), options);
            FAIL() << "no error";
        } catch (const ConvertError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.error));
        }
    } else {
        LoadOptionFile(dir.file("option.ini"), options);
    }
    EXPECT_EQ(options.Resolution, c.expected.Resolution);
    EXPECT_EQ(options.ColorBits, c.expected.ColorBits);
    EXPECT_EQ(options.RefreshRate, c.expected.RefreshRate);
    EXPECT_EQ(options.LowDetails, c.expected.LowDetails);
    EXPECT_EQ(options.FullScreen, c.expected.FullScreen);
    EXPECT_EQ(options.Looting, c.expected.Looting);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadOptionFileTest,
    ::testing::Values(
        LoadCase{"MissingFile", "", Defaults()},
        LoadCase{"Viewport1024x768", "[Video]\r\nGamePlayViewportX=1024\r\nGamePlayViewportY=768\r\n",
                 With(Defaults(), [](auto& o) { o.Resolution = QSize(1024, 768); })},
        // any size the file holds is shown as it is, not matched to a list
        LoadCase{"Viewport2560x1440", "[Video]\nGamePlayViewportX=2560\nGamePlayViewportY=1440\n",
                 With(Defaults(), [](auto& o) { o.Resolution = QSize(2560, 1440); })},
        LoadCase{"X800Alone", "[Video]\nGamePlayViewportX=800\n", Defaults()},
        LoadCase{"NegativeWidth", "[Video]\nGamePlayViewportX=-800\nGamePlayViewportY=600\n", Defaults()},
        LoadCase{"HugeViewports",
                 "[Video]\nGamePlayViewportX=9223372036854775807\nGamePlayViewportY=9223372036854775807\n",
                 Defaults()},
        LoadCase{"ColorBits24", "[Video]\nColorBits=24\n", Defaults()},
        LoadCase{"ColorBits16", "[Video]\nColorBits=16\n",
                 With(Defaults(), [](auto& o) { o.ColorBits = 16; })},
        LoadCase{"ColorBitsWrappingTo32", "[Video]\nColorBits=4294967328\n", Defaults()},
        LoadCase{"ColorBitsNotANumber", "[Video]\nColorBits=high\n", Defaults()},
        LoadCase{"NamesInOtherCase", "[video]\ncolorbits = 32\n",
                 With(Defaults(), [](auto& o) { o.ColorBits = 32; })},
        LoadCase{"RefreshRate59", "[Video]\nRefreshRate=59\n",
                 With(Defaults(), [](auto& o) { o.RefreshRate = 59; })},
        LoadCase{"RefreshRate100", "[Video]\nRefreshRate=100\n",
                 With(Defaults(), [](auto& o) { o.RefreshRate = 100; })},
        LoadCase{"RefreshRateZero", "[Video]\nRefreshRate=0\n", Defaults()},
        LoadCase{"RefreshRateTooHigh", "[Video]\nRefreshRate=5000\n", Defaults()},
        LoadCase{"BooleanUpperCase", "[Video]\nIsKeepMinFrameRate=FALSE\nStartupFullScreen=TRUE\n",
                 With(Defaults(),
                      [](auto& o) {
                          o.LowDetails = false;
                          o.FullScreen = true;
                      })},
        LoadCase{"BooleanNumbers", "[Video]\nIsKeepMinFrameRate=0\nStartupFullScreen=-12\n",
                 With(Defaults(),
                      [](auto& o) {
                          o.LowDetails = false;
                          o.FullScreen = true;
                      })},
        // the keys after the failing one are not read
        LoadCase{
            "BooleanYesStopsReading",
            "[Video]\nColorBits=16\nIsKeepMinFrameRate=yes\nStartupFullScreen=true\n[Game]\nPartyLooting=2\n",
            Options({}, 16, {}, true, false, {}), "'yes' is not a valid boolean value"},
        LoadCase{"BooleanEmptyText", "[Video]\nIsKeepMinFrameRate=true\nStartupFullScreen=\n",
                 Options({}, {}, {}, true, false, {}), "'' is not a valid boolean value"},
        LoadCase{"PartyLooting4", "[Game]\nPartyLooting=4\n",
                 With(Defaults(), [](auto& o) { o.Looting = 4; })},
        LoadCase{"PartyLooting5", "[Game]\nPartyLooting=5\n",
                 With(Defaults(), [](auto& o) { o.Looting.reset(); })},
        LoadCase{"PartyLootingMinus1", "[Game]\nPartyLooting=-1\n",
                 With(Defaults(), [](auto& o) { o.Looting.reset(); })}),
    [](const auto& info) { return std::string(info.param.name); });

// The file the game keeps, with lines the launcher must leave exactly as they are.
const QByteArray GameFile = "; written by the game\r\n"
                            "[Video]\r\n"
                            "GamePlayViewportX=1920\r\n"
                            "GamePlayViewportY = 1080\r\n"
                            "Gamma=5\r\n"
                            "ColorBits=32\r\n"
                            "RefreshRate=60\r\n"
                            "IsKeepMinFrameRate=false\r\n"
                            "StartupFullScreen=false\r\n"
                            "\r\n"
                            "[Game]\r\n"
                            "PartyLooting=0\r\n"
                            "ShowHelp=TRUE\r\n";

struct SaveCase {
    const char* name;
    QByteArray before; // empty: no file
    GameOptions choices;
    QByteArray after;
};

class SaveOptionFileTest : public ::testing::TestWithParam<SaveCase> {};

TEST_P(SaveOptionFileTest, WritesOnlyItsKeys) {
    const SaveCase& c = GetParam();
    TempDir dir;
    if (!c.before.isEmpty())
        WriteFile(dir.file("option.ini"), c.before);
    SaveOptionFile(dir.file("option.ini"), c.choices);
    EXPECT_EQ(ReadFile(dir.file("option.ini")), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SaveOptionFileTest,
    ::testing::Values(
        SaveCase{"EveryChoice",
                 GameFile,
                 {QSize(1280, 1024), 16, 85, true, true, 1},
                 "; written by the game\r\n"
                 "[Video]\r\n"
                 "GamePlayViewportX=1280\r\n"
                 "GamePlayViewportY =1024\r\n"
                 "Gamma=5\r\n"
                 "ColorBits=16\r\n"
                 "RefreshRate=85\r\n"
                 "IsKeepMinFrameRate=true\r\n"
                 "StartupFullScreen=true\r\n"
                 "\r\n"
                 "[Game]\r\n"
                 "PartyLooting=1\r\n"
                 "ShowHelp=TRUE\r\n"},
        // lists without a choice keep what the file holds; the boxes are always written
        SaveCase{"ListsWithoutChoice", GameFile, Options({}, {}, {}, true, false, {}),
                 "; written by the game\r\n"
                 "[Video]\r\n"
                 "GamePlayViewportX=1920\r\n"
                 "GamePlayViewportY = 1080\r\n"
                 "Gamma=5\r\n"
                 "ColorBits=32\r\n"
                 "RefreshRate=60\r\n"
                 "IsKeepMinFrameRate=true\r\n"
                 "StartupFullScreen=false\r\n"
                 "\r\n"
                 "[Game]\r\n"
                 "PartyLooting=0\r\n"
                 "ShowHelp=TRUE\r\n"},
        SaveCase{
            "NewFileInWriteOrder",
            "",
            {QSize(640, 480), 32, 100, false, true, 4},
            "[Video]\r\nGamePlayViewportX=640\r\nGamePlayViewportY=480\r\nColorBits=32\r\nRefreshRate=100\r\n"
            "IsKeepMinFrameRate=false\r\nStartupFullScreen=true\r\n[Game]\r\nPartyLooting=4\r\n"},
        SaveCase{"MissingKeysGoToTheirSection", "[Video]\nGamma=5\n\n[Sound]\nVolume=3\n",
                 Options(QSize(800, 600), {}, {}, false, false, {}),
                 "[Video]\nGamma=5\nGamePlayViewportX=800\nGamePlayViewportY=600\nIsKeepMinFrameRate=false\n"
                 "StartupFullScreen=false\n\n[Sound]\nVolume=3\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SaveOptionFile, RefusedWriteNamesTheFile) {
    TempDir dir;
    const QString path = dir.file("system/option.ini");
    try {
        SaveOptionFile(path, Options(QSize(800, 600), {}, {}, false, false, {}));
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "Unable to write to " + path);
    }
    EXPECT_FALSE(orvane::test::Exists(dir.file("system")));
}

struct ResolutionCase {
    const char* name;
    ScreenSizes screens;
    std::optional<QSize> fromFile;
    QList<QSize> offered;
};

class ResolutionList : public ::testing::TestWithParam<ResolutionCase> {};

TEST_P(ResolutionList, OffersTheScreensModesAndTheFilesValue) {
    EXPECT_EQ(ResolutionChoices(GetParam().screens, GetParam().fromFile), GetParam().offered);
}

INSTANTIATE_TEST_SUITE_P(Screens, ResolutionList,
                         ::testing::Values(
                             ResolutionCase{
                                 "ModesOfALargeScreen",
                                 {{QSize(2560, 1440), QSize(1920, 1080), QSize(1280, 720), QSize(1920, 1080)},
                                  {QSize(2560, 1440)}},
                                 std::nullopt,
                                 {QSize(1280, 720), QSize(1920, 1080), QSize(2560, 1440)}},
                             ResolutionCase{"TheFilesValueIsAddedWhenMissing",
                                            {{QSize(2560, 1440), QSize(1920, 1080)}, {QSize(2560, 1440)}},
                                            QSize(1152, 640),
                                            {QSize(1152, 640), QSize(1920, 1080), QSize(2560, 1440)}},
                             ResolutionCase{"TheFilesValueAmongTheModesOnce",
                                            {{QSize(2560, 1440), QSize(1920, 1080)}, {QSize(2560, 1440)}},
                                            QSize(2560, 1440),
                                            {QSize(1920, 1080), QSize(2560, 1440)}},
                             ResolutionCase{"SecondScreensCurrentSize",
                                            {{QSize(1920, 1080)}, {QSize(1920, 1080), QSize(1280, 1024)}},
                                            std::nullopt,
                                            {QSize(1280, 1024), QSize(1920, 1080)}},
                             ResolutionCase{"NoModesListedTheClassicSizesThatFit",
                                            {{}, {QSize(1024, 768)}},
                                            std::nullopt,
                                            {QSize(640, 480), QSize(800, 600), QSize(1024, 768)}},
                             ResolutionCase{"NoScreenAtAll",
                                            {},
                                            std::nullopt,
                                            {QSize(640, 480), QSize(800, 600), QSize(1024, 768),
                                             QSize(1280, 960), QSize(1280, 1024)}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RefreshRateList, TheFilesRateJoinsTheUsualOnesInOrder) {
    EXPECT_EQ(RefreshRateChoices(std::nullopt), (QList<int>{60, 75, 85, 100}));
    EXPECT_EQ(RefreshRateChoices(144), (QList<int>{60, 75, 85, 100, 144}));
    EXPECT_EQ(RefreshRateChoices(59), (QList<int>{59, 60, 75, 85, 100}));
    EXPECT_EQ(RefreshRateChoices(75), (QList<int>{60, 75, 85, 100}));
}

TEST(ListTexts, ReadAsThePlayerExpects) {
    EXPECT_EQ(RefreshRateText(60), "60 Hz");
    EXPECT_EQ(ColorBitsText(32), "32 Bit");
    EXPECT_EQ(ResolutionText(QSize(2560, 1440)), "2560x1440");
    EXPECT_EQ(LootingItems().size(), 5);
}

TEST(DefaultOptions, TheScreensSizeThirtyTwoBitsAndSixtyHertz) {
    const GameOptions defaults = DefaultGameOptions(QSize(2560, 1440));
    EXPECT_EQ(defaults.Resolution, QSize(2560, 1440));
    EXPECT_EQ(defaults.ColorBits, 32);
    EXPECT_EQ(defaults.RefreshRate, 60);
    EXPECT_EQ(defaults.Looting, 0);
    EXPECT_TRUE(defaults.LowDetails);
    EXPECT_FALSE(defaults.FullScreen);
    EXPECT_FALSE(DefaultGameOptions(QSize()).Resolution.has_value());
}

} // namespace
