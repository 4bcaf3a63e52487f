#include "util/errors.h"
#include "util/replace_file.h"
#include "util/state_folder.h"

#include "tests/support/qt_print.h"
#include "tests/support/testutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace orvane;
using orvane::test::Exists;
using orvane::test::ReadFile;
using orvane::test::TempDir;
using orvane::test::WriteFile;

namespace {

// --- the key of a game folder ---

struct KeyCase {
    const char* name;
    const char* folder; // below a temporary folder
    const char* prefix; // the key without "-<hash>"
};

class FolderKey : public ::testing::TestWithParam<KeyCase> {};

TEST_P(FolderKey, IsTheSafeLastNameAndAHash) {
    TempDir root;
    const QString folder = root.file(QString::fromUtf8(GetParam().folder));
    QDir().mkpath(folder);
    const QString key = GameFolderKey(folder);
    const QRegularExpression shape(QRegularExpression::escape(QString::fromUtf8(GetParam().prefix)) +
                                   QStringLiteral("-[0-9a-f]{12}"));
    EXPECT_TRUE(shape.match(key).hasMatch() && shape.match(key).capturedLength() == key.size())
        << key.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Folders, FolderKey,
                         ::testing::Values(KeyCase{"Plain", "Lineage", "Lineage"},
                                           KeyCase{"Blanks", "My Game (EU)", "My_Game__EU_"},
                                           KeyCase{"NonAscii", "Игра 2", "_____2"},
                                           KeyCase{"Hidden", ".game", "_game"},
                                           KeyCase{"Long", "a-very-long-folder-name-that-goes-on-and-on",
                                                   "a-very-long-folder-name-that-goe"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FolderKey, SameFolderBySpellingsAndLinksIsOneKey) {
    TempDir root;
    QDir().mkpath(root.file(QStringLiteral("games/l2/system")));
    ASSERT_TRUE(QFile::link(root.file(QStringLiteral("games/l2")), root.file(QStringLiteral("shortcut"))));
    const QString key = GameFolderKey(root.file(QStringLiteral("games/l2")));
    EXPECT_EQ(GameFolderKey(root.file(QStringLiteral("games/l2/"))), key);
    EXPECT_EQ(GameFolderKey(root.file(QStringLiteral("games/l2/system/.."))), key);
    EXPECT_EQ(GameFolderKey(root.file(QStringLiteral("games/./l2"))), key);
    EXPECT_EQ(GameFolderKey(root.file(QStringLiteral("shortcut"))), key);
}

TEST(FolderKey, FoldersOfTheSameNameElsewhereDiffer) {
    TempDir root;
    QDir().mkpath(root.file(QStringLiteral("eu/l2")));
    QDir().mkpath(root.file(QStringLiteral("us/l2")));
    const QString eu = GameFolderKey(root.file(QStringLiteral("eu/l2")));
    const QString us = GameFolderKey(root.file(QStringLiteral("us/l2")));
    EXPECT_NE(eu, us);
    EXPECT_TRUE(eu.startsWith(QStringLiteral("l2-")) && us.startsWith(QStringLiteral("l2-")));
}

TEST(FolderKey, RootFolderHasAName) {
    EXPECT_TRUE(GameFolderKey(QStringLiteral("/")).startsWith(QStringLiteral("root-")));
}

// --- the state folder ---

mode_t ModeOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 07777;
}

TEST(StateFolder, MissingFoldersAreMadeForTheOwnerOnly) {
    TempDir home;
    const QString dir = home.file(QStringLiteral(".local/state/orvane"));
    MakeStateFolder(dir);
    EXPECT_EQ(ModeOf(home.file(QStringLiteral(".local"))), 0700u);
    EXPECT_EQ(ModeOf(home.file(QStringLiteral(".local/state"))), 0700u);
    EXPECT_EQ(ModeOf(dir), 0700u);
    // an existing folder is used as it is
    ::chmod(QFile::encodeName(dir).constData(), 0750);
    MakeStateFolder(dir + u'/');
    EXPECT_EQ(ModeOf(dir), 0750u);
}

TEST(StateFolder, AFileInTheWayRaises) {
    TempDir home;
    WriteFile(home.file(QStringLiteral(".local/state")), "not a folder");
    EXPECT_THROW(MakeStateFolder(home.file(QStringLiteral(".local/state/orvane"))), IoError);
    EXPECT_THROW(MakeStateFolder(home.file(QStringLiteral(".local/state"))), IoError);
}

// --- replacing a file ---

QStringList Entries(const TempDir& dir) {
    return QDir(dir.path())
        .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

struct ReplaceCase {
    const char* name;
    const char* before; // nullptr: nothing at the name; "->": a link to a file elsewhere
    mode_t mode;
};

class Replace : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(Replace, PutsTheNewFileInPlaceWithItsMode) {
    TempDir dir, elsewhere;
    const QString path = dir.file(QStringLiteral("entry.desktop"));
    const QString victim = elsewhere.file(QStringLiteral("victim"));
    const char* before = GetParam().before;
    if (before && std::string(before) == "->") {
        WriteFile(victim, "keep me");
        ASSERT_TRUE(QFile::link(victim, path));
    } else if (before) {
        WriteFile(path, before);
    }
    ReplaceFileContent(path, "new content", GetParam().mode);
    EXPECT_EQ(ReadFile(path), "new content");
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_EQ(ModeOf(path), GetParam().mode);
    EXPECT_EQ(Entries(dir), QStringList{QStringLiteral("entry.desktop")}) << "a temporary file was left";
    if (before && std::string(before) == "->") {
        EXPECT_EQ(ReadFile(victim), "keep me");
    }
}

INSTANTIATE_TEST_SUITE_P(Files, Replace,
                         ::testing::Values(ReplaceCase{"New", nullptr, 0644},
                                           ReplaceCase{"Existing", "old", 0755},
                                           ReplaceCase{"PlantedLink", "->", 0600}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Replace, AFailedRenameLeavesNothingBehind) {
    TempDir dir;
    // a folder at the name cannot be renamed over by a file
    QDir().mkpath(dir.file(QStringLiteral("entry.desktop/inside")));
    EXPECT_THROW(ReplaceFileContent(dir.file(QStringLiteral("entry.desktop")), "x", 0644), IoError);
    EXPECT_EQ(Entries(dir), QStringList{QStringLiteral("entry.desktop")});
}

TEST(Replace, WithoutItsFolderRaises) {
    TempDir dir;
    EXPECT_THROW(ReplaceFileContent(dir.file(QStringLiteral("missing/entry.desktop")), "x", 0644), IoError);
    EXPECT_FALSE(Exists(dir.file(QStringLiteral("missing"))));
}

} // namespace

// A folder in the shared temporary folder holds the local socket only while nobody else can open it.
struct PrivateFolderCase {
    const char* name;
    void (*plant)(const QString& dir); // what is at the name beforehand; nullptr: nothing
    bool accepted;
};

class PrivateFolder : public ::testing::TestWithParam<PrivateFolderCase> {};

TEST_P(PrivateFolder, IsMadeOrCheckedAndAnythingElseRefused) {
    TempDir parent;
    const QString dir = parent.file(QStringLiteral("orvane-1000"));
    if (GetParam().plant != nullptr)
        GetParam().plant(dir);
    if (!GetParam().accepted) {
        EXPECT_THROW(RequirePrivateFolder(dir), IoError);
        return;
    }
    RequirePrivateFolder(dir);
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(dir).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrivateFolder,
    ::testing::Values(
        PrivateFolderCase{"Missing", nullptr, true},
        PrivateFolderCase{"OursAlready",
                          [](const QString& dir) { ::mkdir(QFile::encodeName(dir).constData(), 0700); },
                          true},
        PrivateFolderCase{"OpenToOthers",
                          [](const QString& dir) {
                              ::mkdir(QFile::encodeName(dir).constData(), 0700);
                              ::chmod(QFile::encodeName(dir).constData(), 0777);
                          },
                          false},
        PrivateFolderCase{"ALink",
                          [](const QString& dir) {
                              ::mkdir(QFile::encodeName(dir + QStringLiteral("-target")).constData(), 0700);
                              QFile::link(dir + QStringLiteral("-target"), dir);
                          },
                          false},
        PrivateFolderCase{"AFile", [](const QString& dir) { WriteFile(dir, "x"); }, false},
        // made first by another user (a test as root can hand it over; otherwise it stays ours and the
        // case checks nothing more than OursAlready)
        PrivateFolderCase{"AnotherUsers",
                          [](const QString& dir) {
                              ::mkdir(QFile::encodeName(dir).constData(), 0700);
                              if (::lchown(QFile::encodeName(dir).constData(), 54321, 54321) != 0)
                                  ::rmdir(QFile::encodeName(dir).constData());
                          },
                          ::getuid() != 0}),
    [](const auto& info) { return std::string(info.param.name); });
