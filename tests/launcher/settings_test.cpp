#include "launcher/desktop_entry.h"
#include "launcher/settings.h"
#include "tests/launcher/launcher_folders.h"
#include "tests/support/qt_print.h"
#include "tests/support/testutil.h"
#include "util/run_log.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <string>

namespace orvane {
namespace {

using test::Exists;
using test::LogBodies;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

class LauncherSetUp : public ::testing::Test, protected test::LauncherFolders {
protected:
    QString settingsFile() const { return game.file(QStringLiteral("updater.ini")); }
    QString desktopFile(const QString& name) const {
        return home.file(QStringLiteral("Desktop/") + name + ".desktop");
    }
    QString menuFile(const QString& name) const {
        return home.file(QStringLiteral(".local/share/applications/") + name + ".desktop");
    }
    QString iconFile() const {
        return home.file(QStringLiteral(".local/share/icons/hicolor/256x256/apps/") + iconName() +
                         QStringLiteral(".png"));
    }
    static QString iconName() { return IconNameFor(QString::fromUtf8(ServerTitle)); }
    // what a desktop entry for this launcher holds
    QString entryText(const QString& name, const QString& categories = {}) const {
        return QStringLiteral("[Desktop Entry]\nType=Application\nVersion=1.0\nName=") + name +
               QStringLiteral("\nComment=") + QString::fromUtf8(ServerTitle) + QStringLiteral("\nExec=\"") +
               paths.exePath + QStringLiteral("\"\nPath=") + game.path() + QStringLiteral("\nIcon=") +
               iconName() + u'\n' +
               (categories.isEmpty() ? QString() : QStringLiteral("Categories=") + categories + u'\n') +
               QStringLiteral("Terminal=false\n");
    }
};

TEST_F(LauncherSetUp, SetsTheFolders) {
    const LauncherSetup setup = SetUpLauncher(paths);
    EXPECT_EQ(setup.exeDir, game.path().chopped(1));
    EXPECT_EQ(setup.appDir, game.path());
    EXPECT_FALSE(Exists(game.file(QStringLiteral("7z.dll")))) << "the archive reader is linked in";
}

TEST_F(LauncherSetUp, LauncherInTheRootFolderKeepsTheRootsSlash) {
    paths.exePath = QStringLiteral("/orvane");
    const LauncherSetup setup = SetUpLauncher(paths);
    EXPECT_EQ(setup.exeDir, QStringLiteral("/"));
    EXPECT_EQ(setup.appDir, QStringLiteral("//"));
}

struct SettingsCase {
    const char* name;
    const char* ini; // nullptr: no settings file
    const char* news;
    const char* updates;
};

class Settings : public LauncherSetUp, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(Settings, ReadWithTheirDefaults) {
    if (GetParam().ini)
        WriteFile(settingsFile(), GetParam().ini);
    const LauncherSettings settings = SetUpLauncher(paths).settings;
    EXPECT_EQ(settings.newsUrl, QString::fromUtf8(GetParam().news));
    EXPECT_EQ(settings.updatesUrl, QString::fromUtf8(GetParam().updates));
    EXPECT_TRUE(desktop().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, Settings,
    ::testing::Values(
        SettingsCase{"NoFile", nullptr, DefaultNewsUrl, DefaultUpdatesUrl},
        SettingsCase{"OtherSection", "[other]\nNewsUrl=http://a/\n", DefaultNewsUrl, DefaultUpdatesUrl},
        SettingsCase{"Overrides", "[main]\nNewsUrl=https://n.test/page\nUpdatesUrl=http://u.test/files/\n",
                     "https://n.test/page", "http://u.test/files/"},
        SettingsCase{"NamesInAnyCase", "[MAIN]\nnewsurl = https://n.test/ \nUPDATESURL=http://u.test/\n",
                     "https://n.test/", "http://u.test/"},
        SettingsCase{"EmptyValueIsNotTheDefault", "[main]\nNewsUrl=\nUpdatesUrl=http://u.test/\n", "",
                     "http://u.test/"},
        SettingsCase{"UpdatesUrlUsedAsWritten", "[main]\nUpdatesUrl=http://u.test/files\n", DefaultNewsUrl,
                     "http://u.test/files"}),
    [](const ::testing::TestParamInfo<SettingsCase>& info) { return std::string(info.param.name); });

// A settings file named in another letter case is the settings file: read, and the one LinkName is
// deleted from, without a second file appearing beside it.
class SettingsFileName : public LauncherSetUp, public ::testing::WithParamInterface<const char*> {};

TEST_P(SettingsFileName, IsFoundWhateverItsLetterCase) {
    const QString file = game.file(QString::fromUtf8(GetParam()));
    WriteFile(file, "[MAIN]\nupdatesurl=http://u.test/l2/\nLinkName=Play\n");
    const LauncherSetup setup = SetUpLauncher(paths);
    EXPECT_EQ(setup.settings.updatesUrl, QStringLiteral("http://u.test/l2/"));
    EXPECT_TRUE(Exists(desktopFile(QStringLiteral("Play"))));
    EXPECT_EQ(ReadFile(file), QByteArray("[MAIN]\nupdatesurl=http://u.test/l2/\n"));
    EXPECT_EQ(QDir(game.path()).entryList(QDir::Files), QStringList{QString::fromUtf8(GetParam())});
}

INSTANTIATE_TEST_SUITE_P(Names, SettingsFileName, ::testing::Values("Updater.ini", "UPDATER.INI"),
                         [](const auto& info) { return std::string(info.param).substr(0, 7); });

// UpdateKeys as keygen prints them, one or several, in any of the separators the build option takes.
TEST_F(LauncherSetUp, UpdateKeysAreReadBesideTheBuildsOwn) {
    for (const auto& [text, keys] : std::vector<std::pair<QByteArray, QStringList>>{
             {"", {}},
             {"UpdateKeys=3Rk0AAA=\n", {"3Rk0AAA="}},
             {"UpdateKeys=3Rk0AAA=;ZZZ1BBB=, C2 \n", {"3Rk0AAA=", "ZZZ1BBB=", "C2"}}}) {
        WriteFile(settingsFile(), "[main]\n" + text);
        EXPECT_EQ(LoadSettings(game.path()).updateKeys, keys) << text.toStdString();
    }
}

// How the game's files are fetched: each key read by the integer rules, out-of-range values brought to
// the nearest end, mirrors that are not web addresses left out.
struct TransferSettingsCase {
    const char* name;
    const char* ini;
    int connections;
    QStringList mirrors;
    qint64 speedKiB;
};

class TransferSettingsRead : public LauncherSetUp,
                             public ::testing::WithParamInterface<TransferSettingsCase> {};

TEST_P(TransferSettingsRead, WithTheirBounds) {
    WriteFile(settingsFile(), GetParam().ini);
    const LauncherSettings settings = LoadSettings(game.path());
    EXPECT_EQ(settings.maxConnections, GetParam().connections);
    EXPECT_EQ(settings.mirrors, GetParam().mirrors);
    EXPECT_EQ(settings.maxSpeedKiB, GetParam().speedKiB);
}

INSTANTIATE_TEST_SUITE_P(
    Files, TransferSettingsRead,
    ::testing::Values(
        TransferSettingsCase{"Defaults", "[main]\n", 8, {}, 0},
        TransferSettingsCase{"Given", "[main]\nMaxConnections=12\nMaxSpeed=512\n", 12, {}, 512},
        TransferSettingsCase{"ConnectionsBelowOne", "[main]\nMaxConnections=0\n", 1, {}, 0},
        TransferSettingsCase{"ConnectionsAboveSixteen", "[main]\nMaxConnections=100\n", 16, {}, 0},
        TransferSettingsCase{"NotNumbers", "[main]\nMaxConnections=many\nMaxSpeed=fast\n", 8, {}, 0},
        TransferSettingsCase{"SpeedBelowTheFloor", "[main]\nMaxSpeed=1\n", 8, {}, 4},
        TransferSettingsCase{"NegativeSpeedIsNone", "[main]\nMaxSpeed=-5\n", 8, {}, 0},
        TransferSettingsCase{"Mirrors",
                             "[main]\nMirrors=http://m1.test/l2/  https://m2.test/l2\tftp://m3.test/ "
                             "file:///etc/ http://m1.test/l2/\n",
                             8,
                             {QStringLiteral("http://m1.test/l2/"), QStringLiteral("https://m2.test/l2/")},
                             0}),
    [](const ::testing::TestParamInfo<TransferSettingsCase>& info) { return std::string(info.param.name); });

TEST_F(LauncherSetUp, LinkNameMakesDesktopAndMenuEntriesOnce) {
    WriteFile(settingsFile(), "[main]\nNewsUrl=http://n.test/\nLinkName=Orvane Game\n");
    SetUpLauncher(paths);

    const QString shortcut = desktopFile(QStringLiteral("Orvane Game"));
    EXPECT_EQ(QString::fromUtf8(ReadFile(shortcut)), entryText(QStringLiteral("Orvane Game")));
    // the menu lists the game by the server's title
    const QString menuEntry = menuFile(QStringLiteral("Orvane Game"));
    EXPECT_EQ(QString::fromUtf8(ReadFile(menuEntry)),
              entryText(QString::fromUtf8(ServerTitle), QStringLiteral("Game;")));
    const auto executable = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                            QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser |
                            QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                            QFileDevice::ExeOther;
    EXPECT_EQ(QFileInfo(shortcut).permissions() & 0x7777, executable);
    EXPECT_EQ(QFileInfo(menuEntry).permissions() & 0x7777, executable);
    EXPECT_EQ(ReadFile(iconFile()), ReadFile(QStringLiteral(":/assets/icon.png")));
    // the key is gone, the rest of the file stays
    EXPECT_EQ(ReadFile(settingsFile()), QByteArray("[main]\nNewsUrl=http://n.test/\n"));

    // a second run makes none, even after the player deleted both
    QFile::remove(shortcut);
    QFile::remove(menuEntry);
    SetUpLauncher(paths);
    EXPECT_TRUE(desktop().isEmpty());
    EXPECT_FALSE(Exists(menuEntry));
}

// The branding's names: the menu entry, both entries' comment and the icon's theme name follow
// EntryName, and the icon installed is the branding's own.
TEST_F(LauncherSetUp, TheBrandingNamesTheEntriesAndGivesTheIcon) {
    WriteFile(settingsFile(),
              "[main]\nLinkName=Play\n[branding]\nTitle=North Realm\nEntryName=North Realm L2\n");
    const QByteArray icon("\x89PNG the branding's icon, checked before it gets here");
    const LauncherSetup setup = SetUpLauncher(paths, icon);
    EXPECT_EQ(setup.settings.windowTitle, QStringLiteral("North Realm"));
    const QString menu = QString::fromUtf8(ReadFile(menuFile(QStringLiteral("Play"))));
    EXPECT_NE(menu.indexOf(QStringLiteral("\nName=North Realm L2\nComment=North Realm L2\n")), -1)
        << menu.toStdString();
    EXPECT_NE(menu.indexOf(QStringLiteral("\nIcon=orvane-north-realm-l2\n")), -1) << menu.toStdString();
    EXPECT_EQ(ReadFile(home.file(
                  QStringLiteral(".local/share/icons/hicolor/256x256/apps/orvane-north-realm-l2.png"))),
              icon);
}

struct BrandNameCase {
    const char* name;
    const char* ini;
    const char* title;
    const char* entryName;
};

class BrandNames : public ::testing::TestWithParam<BrandNameCase> {};

TEST_P(BrandNames, ReadFromTheBrandingSection) {
    const BrandNameCase& c = GetParam();
    TempDir game;
    WriteFile(game.file(QStringLiteral("updater.ini")), c.ini);
    const LauncherSettings settings = LoadSettings(game.path());
    EXPECT_EQ(settings.windowTitle, QString::fromUtf8(c.title));
    EXPECT_EQ(settings.entryName, QString::fromUtf8(c.entryName));
}

INSTANTIATE_TEST_SUITE_P(
    Names, BrandNames,
    ::testing::Values(
        BrandNameCase{"None", "[main]\nNewsUrl=http://n.test/\n", "", ""},
        BrandNameCase{"OnlyTheTitle", "[branding]\nTitle=Realm\n", "Realm", ""},
        BrandNameCase{"NotInMain", "[main]\nTitle=Realm\nEntryName=Realm\n", "", ""},
        BrandNameCase{"Cyrillic", "[Branding]\ntitle=Северный мир\n", "Северный мир", ""},
        BrandNameCase{"ControlCharactersDropped", "[branding]\nTitle=A\tB\x1b[31mC\n", "AB[31mC", ""},
        BrandNameCase{"Bounded",
                      "[branding]\nEntryName=xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
                      "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxyyyy\n",
                      "",
                      "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
                      "xxxxxxxxxxxxxxxxxxxxxxxx"}),
    [](const ::testing::TestParamInfo<BrandNameCase>& info) { return std::string(info.param.name); });

TEST_F(LauncherSetUp, ExistingEntryOfThatNameIsReplaced) {
    WriteFile(desktopFile(QStringLiteral("Play")), "old");
    WriteFile(settingsFile(), "[Main]\nlinkname=Play\n");
    SetUpLauncher(paths);
    EXPECT_TRUE(ReadFile(desktopFile(QStringLiteral("Play"))).startsWith("[Desktop Entry]"));
    EXPECT_EQ(desktop(), QStringList{QStringLiteral("Play.desktop")});
}

TEST_F(LauncherSetUp, DesktopFolderFromTheUserDirsFile) {
    WriteFile(home.file(QStringLiteral(".config/user-dirs.dirs")),
              "# written by the "
              "desktop\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    QDir().mkpath(home.file(QStringLiteral("Schreibtisch")));
    WriteFile(settingsFile(), "[main]\nLinkName=Orvane\n");
    SetUpLauncher(paths);
    EXPECT_TRUE(Exists(home.file(QStringLiteral("Schreibtisch/Orvane.desktop"))));
    EXPECT_TRUE(desktop().isEmpty());
}

TEST_F(LauncherSetUp, MissingDesktopFolderIsCreatedAndTheKeyGoesOnceWritten) {
    QDir(home.file(QStringLiteral("Desktop"))).removeRecursively();
    WriteFile(home.file(QStringLiteral(".config/user-dirs.dirs")),
              "XDG_DESKTOP_DIR=\"$HOME/Mein Desktop\"\n");
    WriteFile(settingsFile(), "[main]\nLinkName=Orvane\n");
    SetUpLauncher(paths);
    EXPECT_EQ(QString::fromUtf8(ReadFile(home.file(QStringLiteral("Mein Desktop/Orvane.desktop")))),
              entryText(QStringLiteral("Orvane")));
    EXPECT_EQ(ReadFile(settingsFile()), QByteArray("[main]\n"));
}

struct UnwritableCase {
    const char* name;
    const char* userDirs; // nullptr: no user-dirs.dirs
    const char* blocker;  // a file below home that keeps the desktop entry from being written
};

class UnwritableDesktop : public LauncherSetUp, public ::testing::WithParamInterface<UnwritableCase> {};

TEST_P(UnwritableDesktop, KeepsTheKeyUntilALaterStartWritesTheEntry) {
    TempDir state;
    RunLog log(state.path(), QStringLiteral("game"));
    paths.log = &log;
    if (GetParam().userDirs)
        WriteFile(home.file(QStringLiteral(".config/user-dirs.dirs")), GetParam().userDirs);
    const QString blocker = home.file(QString::fromUtf8(GetParam().blocker));
    QDir(blocker).removeRecursively();
    WriteFile(blocker, "in the way");
    const QByteArray settings = "[main]\nLinkName=Orvane\nNewsUrl=http://n.test/\n";
    WriteFile(settingsFile(), settings);

    SetUpLauncher(paths);
    EXPECT_EQ(ReadFile(settingsFile()), settings);
    EXPECT_FALSE(Exists(menuFile(QStringLiteral("Orvane")))) << "the menu entry waits for the desktop one";
    const QStringList lines = LogBodies(log);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& line) {
        return line.startsWith(QStringLiteral("desktop entry: not written, tried again next start: "));
    })) << lines.join(u'\n').toStdString();

    // the player clears the way: the next start writes both entries and forgets the key
    QFile::remove(blocker);
    SetUpLauncher(paths);
    EXPECT_EQ(ReadFile(settingsFile()), QByteArray("[main]\nNewsUrl=http://n.test/\n"));
    EXPECT_TRUE(Exists(menuFile(QStringLiteral("Orvane"))));
}

INSTANTIATE_TEST_SUITE_P(Blockers, UnwritableDesktop,
                         ::testing::Values(UnwritableCase{"DesktopIsAFile", nullptr, "Desktop"},
                                           UnwritableCase{"FileAboveTheUserDirsDesktop",
                                                          "XDG_DESKTOP_DIR=\"$HOME/files/Desktop\"\n",
                                                          "files"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LauncherSetUp, MenuEntryThatCannotBeWrittenLeavesTheDesktopEntry) {
    WriteFile(home.file(QStringLiteral(".local/share/applications")), "in the way");
    WriteFile(settingsFile(), "[main]\nLinkName=Orvane\n");
    SetUpLauncher(paths);
    EXPECT_TRUE(Exists(desktopFile(QStringLiteral("Orvane"))));
    EXPECT_EQ(ReadFile(settingsFile()), QByteArray("[main]\n"));
}

struct PlantedCase {
    const char* name;
    const char* where; // below home; a folder (ending in "/") holds this build's icon
};

class PlantedLink : public LauncherSetUp, public ::testing::WithParamInterface<PlantedCase> {};

TEST_P(PlantedLink, IsReplacedNeverWrittenThrough) {
    TempDir elsewhere;
    const QString victim = elsewhere.file(QStringLiteral("victim"));
    WriteFile(victim, "keep me");
    QString planted = home.file(QString::fromUtf8(GetParam().where));
    if (planted.endsWith(u'/'))
        planted = iconFile();
    QDir().mkpath(QFileInfo(planted).absolutePath());
    ASSERT_TRUE(QFile::link(victim, planted));
    WriteFile(settingsFile(), "[main]\nLinkName=Orvane\n");

    SetUpLauncher(paths);
    EXPECT_EQ(ReadFile(victim), "keep me");
    EXPECT_FALSE(QFileInfo(planted).isSymLink());
    EXPECT_TRUE(Exists(desktopFile(QStringLiteral("Orvane"))));
    EXPECT_TRUE(Exists(menuFile(QStringLiteral("Orvane"))));
    EXPECT_EQ(ReadFile(iconFile()), ReadFile(QStringLiteral(":/assets/icon.png")));
}

INSTANTIATE_TEST_SUITE_P(Files, PlantedLink,
                         ::testing::Values(PlantedCase{"DesktopEntry", "Desktop/Orvane.desktop"},
                                           PlantedCase{"MenuEntry",
                                                       ".local/share/applications/Orvane.desktop"},
                                           PlantedCase{"Icon", ".local/share/icons/hicolor/256x256/apps/"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LauncherSetUp, TheLogTellsWhatWasReadAndWrittenWithoutCredentials) {
    TempDir state;
    RunLog log(state.path(), QStringLiteral("game"));
    paths.log = &log;
    WriteFile(settingsFile(), "[main]\nUpdatesUrl=http://op:s3cret@u.test/l2/\nLinkName=Orvane\n"
                              "Mirrors=https://op:s3cret@m.test/l2/ http://n.test/\n");
    SetUpLauncher(paths);
    EXPECT_EQ(LogBodies(log),
              (QStringList{QStringLiteral(
                               "settings: read %1updater.ini: NewsUrl=%2, UpdatesUrl=http://***@u.test/l2/, "
                               "MaxConnections=8, Mirrors=https://***@m.test/l2/ http://n.test/, MaxSpeed=0")
                               .arg(game.path(), QString::fromUtf8(DefaultNewsUrl)),
                           QStringLiteral("icon: installed ") + iconFile(),
                           QStringLiteral("desktop entry: written ") + desktopFile(QStringLiteral("Orvane")),
                           QStringLiteral("menu entry: written ") + menuFile(QStringLiteral("Orvane"))}));
    EXPECT_FALSE(ReadFile(log.path()).contains("s3cret"));
}

class BadLinkName : public LauncherSetUp, public ::testing::WithParamInterface<const char*> {};

TEST_P(BadLinkName, MakesNoFileAnywhereAndIsDeleted) {
    WriteFile(settingsFile(), QByteArray("[main]\nLinkName=") + GetParam() + "\n");
    SetUpLauncher(paths);
    EXPECT_TRUE(desktop().isEmpty());
    EXPECT_EQ(QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("Desktop")});
    EXPECT_EQ(QDir(game.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("updater.ini")});
    EXPECT_EQ(ReadFile(settingsFile()), QByteArray("[main]\n"));
}

INSTANTIATE_TEST_SUITE_P(Names, BadLinkName,
                         ::testing::Values("../escape", "sub/name", "..", "/abs", "a\\b", "x&y", "100%"));

struct DesktopDirCase {
    const char* name;
    const char* userDirs; // nullptr: no file
    const char* expected; // "~" stands for the home folder
};

class DesktopDir : public ::testing::TestWithParam<DesktopDirCase> {};

TEST_P(DesktopDir, FromUserDirsOrHome) {
    TempDir home;
    if (GetParam().userDirs)
        WriteFile(home.file(QStringLiteral("cfg/user-dirs.dirs")), GetParam().userDirs);
    const QString root = home.path().chopped(1);
    const QString expected = QString::fromUtf8(GetParam().expected);
    EXPECT_EQ(DesktopDirectory(root, home.file(QStringLiteral("cfg"))),
              QString(expected).replace(u'~', root));
}

INSTANTIATE_TEST_SUITE_P(
    Files, DesktopDir,
    ::testing::Values(DesktopDirCase{"NoFile", nullptr, "~/Desktop"},
                      DesktopDirCase{"HomeRelative", "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n", "~/Bureau"},
                      DesktopDirCase{"Absolute", "XDG_DESKTOP_DIR=\"/srv/desk\"\n", "/srv/desk"},
                      DesktopDirCase{"HomeItself", "XDG_DESKTOP_DIR=\"$HOME\"\n", "~"},
                      DesktopDirCase{"NoDesktopLine", "XDG_MUSIC_DIR=\"$HOME/Music\"\n", "~/Desktop"},
                      DesktopDirCase{"UnusableValue", "XDG_DESKTOP_DIR=\"Desk\"\n", "~/Desktop"}),
    [](const ::testing::TestParamInfo<DesktopDirCase>& info) { return std::string(info.param.name); });

struct IconCase {
    const char* name;
    const char* title;
    const char* icon; // nullptr: "orvane-" and 8 hex digits
};

class IconName : public ::testing::TestWithParam<IconCase> {};

TEST_P(IconName, FollowsTheServersTitle) {
    const QString name = IconNameFor(QString::fromUtf8(GetParam().title));
    if (GetParam().icon)
        EXPECT_EQ(name, QString::fromUtf8(GetParam().icon));
    else
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^orvane-[0-9a-f]{8}$")).match(name).hasMatch())
            << name.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Titles, IconName,
    ::testing::Values(IconCase{"Default", "Orvane L2", "orvane-orvane-l2"},
                      IconCase{"Punctuation", "  Example: L2 (x5)! ", "orvane-example-l2-x5"},
                      IconCase{"NoFolderOrDots", "../etc/passwd", "orvane-etc-passwd"},
                      IconCase{"Empty", "", "orvane"}, IconCase{"OnlySigns", "***", "orvane"},
                      IconCase{"OtherAlphabet", "Сервер", nullptr}),
    [](const ::testing::TestParamInfo<IconCase>& info) { return std::string(info.param.name); });

// two servers whose titles differ only in letters beyond ASCII still get an icon each
TEST(IconNames, DifferForTitlesInAnotherAlphabet) {
    const QString first = IconNameFor(QStringLiteral("Сервер L2"));
    const QString second = IconNameFor(QStringLiteral("Север L2"));
    EXPECT_TRUE(first.startsWith(QStringLiteral("orvane-l2-"))) << first.toStdString();
    EXPECT_NE(first, second);
    EXPECT_EQ(first, IconNameFor(QStringLiteral("Сервер L2")));
}

// a second server's launcher puts its own icon beside the first one's and names it in its entries
TEST_F(LauncherSetUp, EachServersIconIsItsOwn) {
    const QString dir = home.file(QStringLiteral(".local/share/icons/hicolor/256x256/apps"));
    QDir().mkpath(dir);
    const QString other = dir + u'/' + IconNameFor(QStringLiteral("Another Server")) + QStringLiteral(".png");
    WriteFile(other, "another server's icon");
    WriteFile(settingsFile(), "[main]\nLinkName=Orvane\n");
    SetUpLauncher(paths);
    EXPECT_EQ(ReadFile(other), "another server's icon");
    EXPECT_EQ(ReadFile(iconFile()), ReadFile(QStringLiteral(":/assets/icon.png")));
    EXPECT_TRUE(
        ReadFile(desktopFile(QStringLiteral("Orvane"))).contains("\nIcon=" + iconName().toUtf8() + "\n"));
    EXPECT_TRUE(
        ReadFile(menuFile(QStringLiteral("Orvane"))).contains("\nIcon=" + iconName().toUtf8() + "\n"));
}

struct ExecCase {
    const char* name;
    const char* program;
    const char* exec;
};

class ExecValue : public ::testing::TestWithParam<ExecCase> {};

TEST_P(ExecValue, QuotedThenEscaped) {
    EXPECT_EQ(DesktopExecValue(QString::fromUtf8(GetParam().program)), QString::fromUtf8(GetParam().exec));
}

INSTANTIATE_TEST_SUITE_P(
    Programs, ExecValue,
    ::testing::Values(ExecCase{"Plain", "/games/l2/orvane", "\"/games/l2/orvane\""},
                      ExecCase{"Blank", "/games/my game/orvane", "\"/games/my game/orvane\""},
                      ExecCase{"Quote", "/g/a\"b/orvane", "\"/g/a\\\\\"b/orvane\""},
                      ExecCase{"Dollar", "/g/$x/orvane", "\"/g/\\\\$x/orvane\""},
                      ExecCase{"Backslash", "/g/a\\b/orvane", "\"/g/a\\\\\\\\b/orvane\""},
                      ExecCase{"Percent", "/g/100%/orvane", "\"/g/100%%/orvane\""}),
    [](const ::testing::TestParamInfo<ExecCase>& info) { return std::string(info.param.name); });

} // namespace
// An installed launcher, or one in a folder it cannot write to, names the folder it needs.
TEST(GameFolder, InstalledCopiesAndUnwritableFoldersAreRefused) {
    TempDir game;
    const struct {
        QString dir;
        const char* problem; // part of it; empty when the folder will do
    } cases[] = {
        {game.path(), ""},
        {QStringLiteral("/usr/lib/orvane"), "installed copy in /usr/lib/orvane"},
        {QStringLiteral("/usr/lib/orvane/"), "installed copy in /usr/lib/orvane"},
        {QStringLiteral("/usr"), "installed copy"},
        {game.file(QStringLiteral("gone")), "cannot be written (No such file or directory)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dir.toStdString());
        const QString problem = GameFolderProblem(c.dir);
        if (*c.problem == 0) {
            EXPECT_EQ(problem, QString());
            continue;
        }
        EXPECT_TRUE(problem.contains(QString::fromUtf8(c.problem))) << problem.toStdString();
        EXPECT_TRUE(problem.contains(QStringLiteral("into the game folder"))) << problem.toStdString();
    }
    EXPECT_EQ(GameFolderProblem(QStringLiteral("/usrlocal")).contains(QStringLiteral("installed copy")),
              false);
}

} // namespace orvane
