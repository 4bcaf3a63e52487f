// What a build refuses to publish, and why: links, the launcher's own names, the player's files, and
// what a [removed] section may name.
#include "tests/support/test_data.h"
#include "tests/support/testutil.h"
#include "tools/publish/build/builder.h"
#include "tools/publish/build/planner.h"
#include "update/install/withdrawn_files.h"
#include "update/manifest/manifest.h"
#include "util/errors.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <atomic>

#include <gtest/gtest.h>

#include <unistd.h>

namespace orvane::publish {
namespace {

using test::Exists;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// symlink makes no folders and fails when the link's name is taken, so the link's folder is made
// first and each link needs a new name. The target is stored as given and need not exist, which
// allows a link to nothing. A failed ASSERT_EQ leaves just this helper; the calling test runs on
// with the failure recorded.
void Link(const QString& target, const QString& link) {
    QDir().mkpath(QFileInfo(link).path());
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
}

// A small game folder, a second folder outside it and an output folder, new for each test since
// gtest builds a new fixture object each time. A test changes the folders or the options first and
// then calls Refusal(), which runs the build; Manifest() reads what that build wrote.
class Guard : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFile(game.file("system/l2.exe"), "client");
        WriteFile(game.file("system/data.dat"), "data");
        WriteFile(elsewhere.file("secret"), "the operator's secret");
        options.gameDir = game.path();
        options.outDir = out.path() + QStringLiteral("upd");
        options.level = 0;
        options.patchHistory = 0;
    }
    // The build's refusal, or an empty text when it built; a refused build writes nothing.
    QString Refusal() {
        try {
            BuildUpdateFolder(options, nullptr);
        } catch (const Error& e) {
            // This holds because the output folder starts without a manifest. RemovedTargets puts
            // one there beforehand and so must expect the build to succeed; a refusal there would
            // fail here as well.
            EXPECT_FALSE(Exists(options.outDir + QStringLiteral("/updates.lst")));
            return e.message();
        }
        return {};
    }
    // Inside the fixture this name hides the type, which is why the tests write orvane::Manifest
    // in full when they parse.
    QByteArray Manifest() const { return ReadFile(options.outDir + QStringLiteral("/updates.lst")); }

    TempDir game, elsewhere, out;
    BuildOptions options;
};

// A link in the game folder: where it leads, whether --follow-links is given, and what the build says.
struct LinkCase {
    // The text becomes part of the gtest name, so it must be unique within its table and use
    // letters, digits or underscores.
    const char* name;
    const char* link;   // in the game folder
    const char* target; // "game:<relative>" or "elsewhere:<relative>"
    bool follow;
    const char* refusal; // part of the build's refusal; empty: published as the file it names
};

class Links : public Guard, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(Links, OutsideAlwaysRefusedInsideOnlyWhenFollowed) {
    const LinkCase& c = GetParam();
    const QString target = QString::fromUtf8(c.target);
    // The split is at the first colon: "elsewhere:secret" gives "elsewhere" and "secret", while
    // "elsewhere:" gives an empty relative part, which stands for the folder itself.
    const QString where = target.section(u':', 0, 0), relative = target.section(u':', 1);
    const QString absolute = (where == u"game" ? game : elsewhere).file(relative);
    Link(absolute, game.file(QString::fromUtf8(c.link)));
    options.followLinks = c.follow;
    const QString refusal = Refusal();
    if (*c.refusal == 0) {
        EXPECT_EQ(refusal, QString());
        // the entry carries the content of the file the link names
        const orvane::Manifest manifest = orvane::Manifest::parse(Manifest());
        // The manifest writes paths with backslashes, so the link system/copy.dat is looked up as
        // system\copy.dat.
        const auto entry =
            std::find_if(manifest.files.begin(), manifest.files.end(), [&](const FileEntry& e) {
                return e.path == QString::fromUtf8(c.link).replace(u'/', u'\\');
            });
        ASSERT_NE(entry, manifest.files.end());
        // ReadFile goes through to the target, so in the followed case the entry's CRC has to be
        // that of "data" and not of the link's own text.
        EXPECT_EQ(entry->crc, test::Crc(ReadFile(absolute)));
        return;
    }
    EXPECT_TRUE(refusal.contains(QString::fromUtf8(c.link))) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(QString::fromUtf8(c.refusal))) << refusal.toStdString();
}

// Each case makes a single link. The one for system/b.dat names a.lnk, which is not created there,
// so it counts as a link to nothing; a real chain of two links has its own test below. The two
// system/copy.dat cases differ only in the option. A folder link is refused with the option when
// it leads inside and without it when it leads outside.
INSTANTIATE_TEST_SUITE_P(
    Cases, Links,
    ::testing::Values(
        LinkCase{"OutsideNamesItsTarget", "system/shadow.dat", "elsewhere:secret", false,
                 "secret, outside GAME_DIR"},
        LinkCase{"OutsideEvenWhenFollowed", "system/shadow.dat", "elsewhere:secret", true,
                 "outside GAME_DIR"},
        LinkCase{"OutsideThroughAnInsideLink", "system/b.dat", "game:system/a.lnk", true, "does not exist"},
        LinkCase{"ToNothing", "system/gone.dat", "game:system/none.dat", true, "does not exist"},
        LinkCase{"InsideNeedsTheOption", "system/copy.dat", "game:system/data.dat", false, "--follow-links"},
        LinkCase{"InsideFollowed", "system/copy.dat", "game:system/data.dat", true, ""},
        LinkCase{"FolderLink", "maps", "game:system", true, "a folder link"},
        LinkCase{"FolderLinkOutside", "maps", "elsewhere:", false, "a folder link"}),
    [](const auto& info) { return std::string(info.param.name); });

// b.dat leads to a.lnk, which leads to the outside file. The expected text is b.dat's own
// complaint with the last target, so the build must follow the chain to its end: one step ahead it
// would find only a.lnk, which lies inside the game folder.
TEST_F(Guard, ALinkOutsideBehindALinkInsideIsRefused) {
    Link(elsewhere.file("secret"), game.file("system/a.lnk"));
    Link(game.file("system/a.lnk"), game.file("system/b.dat"));
    options.followLinks = true;
    const QString refusal = Refusal();
    EXPECT_TRUE(refusal.contains(QStringLiteral("system/b.dat: a link to ") + elsewhere.file("secret")))
        << refusal.toStdString();
}

TEST_F(Guard, DryRunSaysWhichFileALinkPublishes) {
    Link(game.file("system/data.dat"), game.file("system/copy.dat"));
    options.followLinks = true;
    const BuildPlan plan = PlanBuild(options);
    const auto copy = std::find_if(plan.files.begin(), plan.files.end(),
                                   [](const PlannedFile& f) { return f.relative == u"system/copy.dat"; });
    ASSERT_NE(copy, plan.files.end());
    EXPECT_EQ(copy->linkTarget, QStringLiteral("system/data.dat"));
}

// A name the launcher keeps for itself, with the rule it applies.
struct ReservedCase {
    const char* name;
    const char* path;
    const char* rule; // empty: published
};

class ReservedNames : public Guard, public ::testing::WithParamInterface<ReservedCase> {};

TEST_P(ReservedNames, AreRefusedWithTheLaunchersRule) {
    const ReservedCase& c = GetParam();
    WriteFile(game.file(QString::fromUtf8(c.path)), "x");
    // the launcher is published under another name: "orvane" stays the installed launcher's
    options.selfFile = elsewhere.file("L.exe");
    WriteFile(options.selfFile, "launcher");
    const QString refusal = Refusal();
    if (*c.rule == 0) {
        EXPECT_EQ(refusal, QString());
        return;
    }
    // For ORVANE the text must hold "ORVANE: the launcher refuses", so the path is reported as
    // spelled on disk although the rule ignores case.
    EXPECT_TRUE(refusal.contains(QString::fromUtf8(c.path) + QStringLiteral(": the launcher refuses")))
        << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(QString::fromUtf8(c.rule))) << refusal.toStdString();
}

// Two rules meet here, both blind to case. Whole names are reserved at the top of the game folder,
// so orvane is refused and system/orvane is published. The endings .utmp and .New are reserved in
// subfolders too, as system/l2.exe.utmp and data/x.NEW show. orvane.png may be published, yet
// RemovedTargets below keeps it out of [removed].
INSTANTIATE_TEST_SUITE_P(
    Cases, ReservedNames,
    ::testing::Values(ReservedCase{"Launcher", "orvane", "one of the launcher's own files"},
                      ReservedCase{"LauncherAnyCase", "ORVANE", "one of the launcher's own files"},
                      ReservedCase{"Script", "orvane-script", "one of the launcher's own files"},
                      ReservedCase{"Settings", "updater.ini", "one of the launcher's own files"},
                      ReservedCase{"Batch", "Update.bat", "one of the launcher's own files"},
                      ReservedCase{"ReleaseFloor", "orvane-release.floor", "one of the launcher's own files"},
                      ReservedCase{"KeyList", "updates.keys", "one of the launcher's own files"},
                      ReservedCase{"KeyListFloor", "orvane-keys.floor", "one of the launcher's own files"},
                      ReservedCase{"DownloadInAFolder", "system/l2.exe.utmp", "its own working files"},
                      ReservedCase{"NewLauncher", "orvane.New", "its own working files"},
                      ReservedCase{"NewAnyCase", "data/x.NEW", "its own working files"},
                      ReservedCase{"LauncherNameInAFolder", "system/orvane", ""},
                      ReservedCase{"Picture", "orvane.png", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The game's option file, which the launcher writes with the player's choices.
struct PlayerFileCase {
    const char* name;
    const char* path;
    bool startup;
    bool allowed;
    bool refused;
};

class PlayerFiles : public Guard, public ::testing::WithParamInterface<PlayerFileCase> {};

TEST_P(PlayerFiles, AreRefusedInEitherListUnlessAllowed) {
    const PlayerFileCase& c = GetParam();
    WriteFile(game.file(QString::fromUtf8(c.path)), "[Video]\n");
    if (c.startup)
        options.startupGlobs = {QStringLiteral("system/*")};
    options.allowPlayerFiles = c.allowed;
    const QString refusal = Refusal();
    if (!c.refused) {
        EXPECT_EQ(refusal, QString());
        // The raw manifest text is searched, so the file is found in either list, with its path in
        // the backslash form.
        EXPECT_TRUE(Manifest().contains(QString::fromUtf8(c.path).replace(u'/', u'\\').toUtf8()));
        return;
    }
    EXPECT_TRUE(
        refusal.contains(QString::fromUtf8(c.path) + QStringLiteral(": the launcher writes the player's")))
        << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(QStringLiteral("--allow-player-files")));
}

// The match is on the whole path without regard to case: SYSTEM/option.INI is refused, while
// data/Option.ini and system/Option.ini.bak are published. StartUp and Allowed differ only in the
// option.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlayerFiles,
    ::testing::Values(PlayerFileCase{"StartUp", "system/Option.ini", true, false, true},
                      PlayerFileCase{"FullCheck", "system/Option.ini", false, false, true},
                      PlayerFileCase{"AnyCase", "SYSTEM/option.INI", false, false, true},
                      PlayerFileCase{"Allowed", "system/Option.ini", true, true, false},
                      PlayerFileCase{"OtherFolder", "data/Option.ini", false, false, false},
                      PlayerFileCase{"Backup", "system/Option.ini.bak", true, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Guard, AnExcludedOptionFileIsNoProblem) {
    WriteFile(game.file("system/Option.ini"), "[Video]\n");
    options.startupGlobs = {QStringLiteral("system/*")};
    // The glob is in lower case and the file is not, so exclusion ignores case. The start-up glob
    // matches the same file, which shows that exclusion wins over it and that an excluded file
    // does not reach the player-file rule.
    options.excludeGlobs = {QStringLiteral("system/option.ini")};
    EXPECT_EQ(Refusal(), QString());
    EXPECT_FALSE(Manifest().contains("Option.ini"));
}

// What the previous release in OUT_DIR published or listed as removed, and whether this build's
// [removed] names it once the file is gone.
struct WithdrawnCase {
    const char* name;
    const char* previous; // the previous manifest's line
    const char* path;
    bool listed;
};

class RemovedTargets : public Guard, public ::testing::WithParamInterface<WithdrawnCase> {};

TEST_P(RemovedTargets, NeverNameTheLaunchersFiles) {
    const WithdrawnCase& c = GetParam();
    // The previous release is written by hand, because a build refuses names such as updater.ini
    // and could not produce this manifest. None of the paths in the table exist in the game
    // folder, so all count as gone. The manifest must be there before Refusal() runs the build.
    WriteFile(options.outDir + QStringLiteral("/updates.lst"),
              QByteArray("[files]\r\nfcount=1\r\n") + c.previous + "\r\n[removed]\r\nR1=" + c.path +
                  "|123\r\n");
    // A protected name in the old manifest is not an error: the build succeeds and leaves the
    // entry out.
    EXPECT_EQ(Refusal(), QString());
    const orvane::Manifest manifest = orvane::Manifest::parse(Manifest());
    QStringList removed;
    for (const RemovedEntry& entry : manifest.removed)
        removed << entry.path;
    EXPECT_EQ(removed.contains(QString::fromUtf8(c.path)), c.listed) << removed.join(u',').toStdString();
}

// orvane.png is protected at the top of the folder in any case of letters, but docs\orvane.png is
// an ordinary file and is listed. Where F1 names another file, the path stands only in the old
// [removed] section, so those cases test what is carried over from there.
INSTANTIATE_TEST_SUITE_P(
    Cases, RemovedTargets,
    ::testing::Values(WithdrawnCase{"OrdinaryFile", "F1=old.txt|5|1|n", "old.txt", true},
                      WithdrawnCase{"Picture", "F1=orvane.png|5|1|n", "orvane.png", false},
                      WithdrawnCase{"PictureAnyCase", "F1=Orvane.PNG|5|1|n", "Orvane.PNG", false},
                      WithdrawnCase{"Launcher", "F1=old.txt|5|1|n", "orvane", false},
                      WithdrawnCase{"Settings", "F1=old.txt|5|1|n", "updater.ini", false},
                      WithdrawnCase{"WorkingFile", "F1=old.txt|5|1|n", "data\\a.utmp", false},
                      WithdrawnCase{"PictureInAFolder", "F1=old.txt|5|1|n", "docs\\orvane.png", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LauncherWithdrawal, KeepsThePictureShippedBesideIt) {
    TempDir game;
    // Both files hold the same bytes and are listed with the same CRC, so nothing but the name can
    // decide which one is deleted. That old.txt goes proves that the CRC matched and that deletion
    // took place.
    WriteFile(game.file("orvane.png"), "picture");
    WriteFile(game.file("old.txt"), "picture");
    const QString crc = test::Crc("picture");
    const orvane::Manifest manifest = orvane::Manifest::parse(
        QStringLiteral("[files]\r\nfcount=0\r\n[removed]\r\nR1=orvane.png|%1\r\nR2=old.txt|%1\r\n")
            .arg(crc)
            .toUtf8());
    const std::atomic<bool> stop{false};
    const WithdrawnOutcome outcome =
        DeleteWithdrawnFiles(manifest, game.path(), QStringLiteral("orvane"), stop);
    EXPECT_EQ(outcome.deleted, QStringList{QStringLiteral("old.txt")});
    EXPECT_TRUE(Exists(game.file("orvane.png")));
}

} // namespace
} // namespace orvane::publish
