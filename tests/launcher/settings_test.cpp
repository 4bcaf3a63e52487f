#include "launcher/desktop_entry.h"
#include "launcher/settings.h"
#include "tests/launcher/launcher_folders.h"
#include "tests/support/testutil.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <string>

namespace orvane {
namespace {

using test::Exists;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

class LauncherSetUp : public ::testing::Test, protected test::LauncherFolders {
protected:
    QString settingsFile() const { return game.file(QStringLiteral("updater.ini")); }
    QString desktopFile(const QString& name) const {
        return home.file(QStringLiteral("Desktop/") + name + ".desktop");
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

TEST_F(LauncherSetUp, LinkNameMakesOneDesktopEntryOnce) {
    WriteFile(settingsFile(), "[main]\nNewsUrl=http://n.test/\nLinkName=Orvane Game\n");
    SetUpLauncher(paths);

    const QString entry = desktopFile(QStringLiteral("Orvane Game"));
    ASSERT_TRUE(Exists(entry));
    const QString text = QString::fromUtf8(ReadFile(entry));
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nType=Application\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nName=Orvane Game\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nComment=Orvane L2\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=\"") + paths.exePath + QStringLiteral("\"\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nPath=") + game.path() + u'\n'));
    const QString icon = home.file(QStringLiteral(".local/share/icons/orvane.png"));
    EXPECT_TRUE(text.contains(QStringLiteral("\nIcon=") + icon + u'\n'));
    EXPECT_TRUE(ReadFile(icon).startsWith("\x89PNG"));
    EXPECT_EQ(QFileInfo(entry).permissions() & 0x7777, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                           QFileDevice::ExeOwner | QFileDevice::ReadUser |
                                                           QFileDevice::WriteUser | QFileDevice::ExeUser |
                                                           QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                                           QFileDevice::ReadOther | QFileDevice::ExeOther);
    // the key is gone, the rest of the file stays
    EXPECT_EQ(ReadFile(settingsFile()), QByteArray("[main]\nNewsUrl=http://n.test/\n"));

    // a second run makes none, even after the player deleted the entry
    QFile::remove(entry);
    SetUpLauncher(paths);
    EXPECT_TRUE(desktop().isEmpty());
}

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

TEST_F(LauncherSetUp, MissingDesktopFolderIsNotCreatedAndTheKeyStillGoes) {
    QDir(home.file(QStringLiteral("Desktop"))).removeRecursively();
    WriteFile(settingsFile(), "[main]\nLinkName=Orvane\n");
    SetUpLauncher(paths);
    EXPECT_FALSE(Exists(home.file(QStringLiteral("Desktop"))));
    EXPECT_EQ(ReadFile(settingsFile()), QByteArray("[main]\n"));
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
} // namespace orvane
