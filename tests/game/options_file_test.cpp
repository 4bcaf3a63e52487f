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

GameOptions Options(Choice resolution, Choice depth, Choice rate, bool lowDetails, bool fullScreen,
                    Choice looting) {
    return {resolution, depth, rate, lowDetails, fullScreen, looting};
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
    EXPECT_EQ(options.ColorDepth, c.expected.ColorDepth);
    EXPECT_EQ(options.RefreshRate, c.expected.RefreshRate);
    EXPECT_EQ(options.LowDetails, c.expected.LowDetails);
    EXPECT_EQ(options.FullScreen, c.expected.FullScreen);
    EXPECT_EQ(options.Looting, c.expected.Looting);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadOptionFileTest,
    ::testing::Values(
        LoadCase{"MissingFile", "", Defaults()},
        LoadCase{"Sum1024And768", "[Video]\r\nGamePlayViewportX=1024\r\nGamePlayViewportY=768\r\n",
                 With(Defaults(), [](auto& o) { o.Resolution = 2; })},
        LoadCase{"Sum1152And640", "[Video]\nGamePlayViewportX=1152\nGamePlayViewportY=640\n",
                 With(Defaults(), [](auto& o) { o.Resolution = 2; })},
        LoadCase{"Sum1920And1080", "[Video]\nGamePlayViewportX=1920\nGamePlayViewportY=1080\n", Defaults()},
        LoadCase{"X800Alone", "[Video]\nGamePlayViewportX=800\n", Defaults()},
        LoadCase{"X1400Alone", "[Video]\nGamePlayViewportX=1400\n",
                 With(Defaults(), [](auto& o) { o.Resolution = 1; })},
        LoadCase{"HugeViewports",
                 "[Video]\nGamePlayViewportX=9223372036854775807\nGamePlayViewportY=9223372036854775807\n",
                 Defaults()},
        LoadCase{"ColorBits24", "[Video]\nColorBits=24\n", Defaults()},
        LoadCase{"ColorBits16", "[Video]\nColorBits=16\n",
                 With(Defaults(), [](auto& o) { o.ColorDepth = 1; })},
        LoadCase{"ColorBitsNotANumber", "[Video]\nColorBits=high\n", Defaults()},
        LoadCase{"NamesInOtherCase", "[video]\ncolorbits = 32\n",
                 With(Defaults(), [](auto& o) { o.ColorDepth = 0; })},
        LoadCase{"RefreshRate59", "[Video]\nRefreshRate=59\n", Defaults()},
        LoadCase{"RefreshRate60", "[Video]\nRefreshRate=60\n",
                 With(Defaults(), [](auto& o) { o.RefreshRate = 0; })},
        LoadCase{"RefreshRate100", "[Video]\nRefreshRate=100\n",
                 With(Defaults(), [](auto& o) { o.RefreshRate = 3; })},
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
            Options({}, 1, {}, false, false, {}), "'yes' is not a valid boolean value"},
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
                 {4, 1, 2, true, true, 1},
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
            {0, 0, 3, false, true, 4},
            "[Video]\r\nGamePlayViewportX=640\r\nGamePlayViewportY=480\r\nColorBits=32\r\nRefreshRate=100\r\n"
            "IsKeepMinFrameRate=false\r\nStartupFullScreen=true\r\n[Game]\r\nPartyLooting=4\r\n"},
        SaveCase{"MissingKeysGoToTheirSection", "[Video]\nGamma=5\n\n[Sound]\nVolume=3\n",
                 Options(1, {}, {}, false, false, {}),
                 "[Video]\nGamma=5\nGamePlayViewportX=800\nGamePlayViewportY=600\nIsKeepMinFrameRate=false\n"
                 "StartupFullScreen=false\n\n[Sound]\nVolume=3\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SaveOptionFile, RefusedWriteNamesTheFile) {
    TempDir dir;
    const QString path = dir.file("system/option.ini");
    try {
        SaveOptionFile(path, Options(1, {}, {}, false, false, {}));
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "Unable to write to " + path);
    }
    EXPECT_FALSE(orvane::test::Exists(dir.file("system")));
}

} // namespace
