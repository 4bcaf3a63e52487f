/*
 * Tests the building of update folders end to end: real files are written to temporary folders,
 * packed by BuildUpdateFolder, and judged by the manifest text, the archives on disk and the
 * returned summary. The fixture supplies a small game folder, a launcher and options that its
 * tests adjust before building. Rebuild tests run the builder repeatedly on one output folder,
 * where the previous manifest helps decide what is packed again, kept or retired, so the order of
 * builds and of changes to options.now matters. Refusals arrive as Error exceptions and are
 * matched by a fragment of their text. File names and globs go through tables of cases.
 */
#include "tests/support/test_data.h"
#include "tests/support/testutil.h"
#include "tools/publish/build/builder.h"
#include "tools/publish/build/glob.h"
#include "tools/publish/build/planner.h"
#include "tools/publish/check/checker.h"
#include "util/errors.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <ostream>
#include <sys/stat.h>

// readable failure messages for texts and lists of texts
static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace orvane::publish {
namespace {

using test::Crc;
using test::Exists;
using test::Noise;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Runs the real 7-Zip command; returns its output, fails the test on a non-zero exit.
QString SevenZip(const QStringList& arguments) {
    QProcess process;
    // The bare name is looked up on the PATH, so 7zz must be installed there; if it cannot be
    // started, waitForFinished returns false and the test fails.
    process.start(QStringLiteral("7zz"), arguments);
    EXPECT_TRUE(process.waitForFinished(60000));
    const QString output =
        QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    EXPECT_EQ(process.exitCode(), 0) << output.toStdString();
    return output;
}

// The word struct is needed because the system also has a function named stat. A path that cannot
// be examined fails the test without ending it, and the zeroed struct is returned.
struct stat Stat(const QString& path) {
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info;
}

// The game, launcher and output folders are separate temporary ones, because the builder refuses
// an output folder that lies inside the game folder or around it.
class PublishBuild : public ::testing::Test {
protected:
    void SetUp() override {
        // Five game files, one of them under the excluded logs folder, plus the launcher: a
        // default build therefore publishes four listed files and one self entry. Several tests
        // rely on these exact contents for checksums and sizes.
        WriteFile(game.file("system/l2.exe"), "game client");
        WriteFile(game.file("system/L2.ini"), "[Video]\nGamePlayViewport=3\n");
        WriteFile(game.file("data/maps/a.bin"), Noise(200000, 1));
        WriteFile(game.file("readme.txt"), "hello");
        WriteFile(game.file("logs/today.log"), "not published");
        WriteFile(launcher.file("L.exe"), "new launcher");
        options.gameDir = game.path();
        // The subfolder is not created here, so a test can tell from its absence that nothing was
        // written.
        options.outDir = out.path() + QStringLiteral("upd");
        options.startupGlobs = {QStringLiteral("system/*.exe")};
        options.excludeGlobs = {QStringLiteral("logs")};
        options.selfFile = launcher.file("L.exe");
        options.level = 1;
    }
    // Uses the outDir set at the time of the call, so a test that changes the option also changes
    // where this looks.
    QString outFile(const QString& relative) const { return options.outDir + u'/' + relative; }

    TempDir game, launcher, out;
    BuildOptions options;
};

TEST_F(PublishBuild, WritesSortedManifestAndArchivesThatCheckClean) {
    options.server = QStringLiteral("10.1.2.3");
    options.modifyHosts = true;
    const BuildSummary summary = BuildUpdateFolder(options, nullptr);
    // Four listed game files and the launcher; on a first build there is nothing to reuse, so the
    // five are packed.
    EXPECT_EQ(summary.files, 5);
    EXPECT_EQ(summary.packed.size(), 5);

    // the size field is the archive's byte count, the file's size goes to [sizes]
    const auto archiveSize = [&](const char* archive) {
        // The packed size depends on the compressor, so it is measured on disk instead of being
        // written into the expected text.
        return QString::number(QFileInfo(outFile(QString::fromUtf8(archive))).size());
    };
    // One arg call takes at most nine texts, so the tenth marker is filled by a second call once
    // %1 to %9 are gone. The order expected here ignores letter case: system\l2.exe comes before
    // system\L2.ini because e sorts before i, while a plain byte comparison would put the capital
    // L first.
    const QString expected = QStringLiteral("[files]\r\nfcount=4\r\n"
                                            "F1=data\\maps\\a.bin|%1|%6|n\r\n"
                                            "F2=readme.txt|%2|%7|n\r\n"
                                            "F3=system\\l2.exe|%3|%8|c\r\n"
                                            "F4=system\\L2.ini|%4|%9|n\r\n"
                                            "[self]\r\nIAM=L.exe|%5|%10\r\n"
                                            "[misc]\r\nServer=10.1.2.3\r\nModifyHost=1\r\n")
                                 .arg(Crc(Noise(200000, 1)), Crc("hello"), Crc("game client"),
                                      Crc("[Video]\nGamePlayViewport=3\n"), Crc("new launcher"),
                                      archiveSize("data/maps/a.bin.7z"), archiveSize("readme.txt.7z"),
                                      archiveSize("system/l2.exe.7z"), archiveSize("system/L2.ini.7z"))
                                 .arg(archiveSize("L.exe.7z"));
    // the sections launchers of every version read, then the hashes and the release
    const QString written = QString::fromUtf8(ReadFile(outFile(QStringLiteral("updates.lst"))));
    // The comparison stops where the hashes begin, so the part before them is checked to the byte
    // and the later sections by the fragments below.
    EXPECT_EQ(written.left(written.indexOf(QStringLiteral("[sha256]\r\n"))), expected);
    // These are unpacked sizes: "game client" has 11 bytes, the ini text 27 and "new launcher" 12.
    // The leading line break ties the section heading to the start of a line.
    EXPECT_TRUE(
        written.contains(QStringLiteral("\r\n[sizes]\r\nF1=200000\r\nF2=5\r\nF3=11\r\nF4=27\r\nIAM=12\r\n")))
        << qPrintable(written);
    EXPECT_TRUE(written.contains(QStringLiteral("\r\n[release]\r\nformat=1\r\nserial=")))
        << qPrintable(written);
    EXPECT_FALSE(Exists(outFile(QStringLiteral("logs"))));
    EXPECT_TRUE(QDir(options.outDir).entryList({QStringLiteral("*.part")}).isEmpty());

    // The finished folder is read back through the checker, so writer and reader are held to the
    // same format.
    CheckTarget target = OpenCheckTarget(options.outDir);
    const CheckReport report = CheckManifest(target.manifestFile, *target.archives);
    EXPECT_TRUE(report.clean());
    // The entries are indexed next, so a wrong count has to end the test here. Indexes 2 and 3 are
    // F3 and F4, whose flags c and n show up as the start-up list and the full check; the launcher
    // comes last.
    ASSERT_EQ(report.entries.size(), 5u);
    EXPECT_EQ(report.entries[2].list, QStringLiteral("start-up"));
    EXPECT_EQ(report.entries[3].list, QStringLiteral("full check"));
    EXPECT_EQ(report.entries[4].list, QStringLiteral("self"));
    EXPECT_EQ(report.hosts, QStringLiteral("login names pointed at 10.1.2.3 before a full check"));
}

TEST_F(PublishBuild, ArchivesReadBackByteIdenticalWithSevenZip) {
    BuildUpdateFolder(options, nullptr);
    // The item inside an archive carries the bare file name without its folder. The launcher is
    // the exception: L.exe.7z holds L.exe.New, not L.exe.
    const struct {
        const char* archive;
        const char* item;
        QByteArray content;
    } cases[] = {
        {"data/maps/a.bin.7z", "a.bin", Noise(200000, 1)},
        {"system/l2.exe.7z", "l2.exe", "game client"},
        {"L.exe.7z", "L.exe.New", "new launcher"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive);
        const QString archive = outFile(QString::fromUtf8(c.archive));
        const QString listing = SevenZip({QStringLiteral("l"), QStringLiteral("-slt"), archive});
        EXPECT_TRUE(listing.contains(QStringLiteral("Path = %1\n").arg(QString::fromUtf8(c.item))))
            << listing.toStdString();
        EXPECT_TRUE(listing.contains(QStringLiteral("LZMA2"))) << listing.toStdString();
        TempDir unpacked;
        // 7-Zip expects the folder directly after -o, so the two are joined into one argument; -y
        // answers its questions, as nobody is there to do so.
        SevenZip(
            {QStringLiteral("x"), QStringLiteral("-y"), QStringLiteral("-o") + unpacked.path(), archive});
        // Comparing the whole listing also rules out extra items and a folder made from the game
        // path.
        EXPECT_EQ(QDir(unpacked.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                  QStringList{QString::fromUtf8(c.item)});
        EXPECT_EQ(ReadFile(unpacked.file(QString::fromUtf8(c.item))), c.content);
    }
}

TEST_F(PublishBuild, RebuildRepacksOnlyChangedAndAddedFilesAndRetiresGoneArchivesAfterTheGrace) {
    // Without a launcher the summary lists hold game files alone, which keeps the exact
    // comparisons below short.
    options.selfFile.clear();
    // The test sets the time itself, so the grace period can be passed without waiting.
    options.now = 1'000'000;
    BuildUpdateFolder(options, nullptr);
    // Taken before the rebuild, to show later that an unchanged file's archive was left untouched.
    const struct stat keptBefore = Stat(outFile(QStringLiteral("data/maps/a.bin.7z")));

    // One file is changed, one added and one removed, while a.bin and l2.exe stay as they are. The
    // change from hello to HELLO keeps five bytes, so it has to be noticed by content.
    WriteFile(game.file("readme.txt"), "HELLO"); // same size, other content
    WriteFile(game.file("system/new.dat"), "added");
    QFile::remove(game.file("system/L2.ini"));
    const BuildSummary summary = BuildUpdateFolder(options, nullptr);

    // The summary names game files with backslashes as the manifest does, while archives in
    // waiting and removed are named with forward slashes.
    EXPECT_EQ(summary.packed, (QStringList{QStringLiteral("readme.txt"), QStringLiteral("system\\new.dat")}));
    EXPECT_EQ(summary.unchanged,
              (QStringList{QStringLiteral("data\\maps\\a.bin"), QStringLiteral("system\\l2.exe")}));
    // a player who read the previous manifest a moment ago may still fetch it
    EXPECT_EQ(summary.removed, QStringList());
    // The list is searched, not compared whole, because other retired files wait along with this
    // archive.
    EXPECT_TRUE(summary.waiting.contains(QStringLiteral("system/L2.ini.7z")))
        << summary.waiting.join(u' ').toStdString();
    EXPECT_TRUE(Exists(outFile(QStringLiteral("system/L2.ini.7z"))));
    const struct stat keptAfter = Stat(outFile(QStringLiteral("data/maps/a.bin.7z")));
    // The same inode means the archive was not replaced by a new file, and the same modification
    // time down to the nanosecond means it was not rewritten in place.
    EXPECT_EQ(keptAfter.st_ino, keptBefore.st_ino);
    EXPECT_EQ(keptAfter.st_mtim.tv_nsec, keptBefore.st_mtim.tv_nsec);

    CheckTarget target = OpenCheckTarget(options.outDir);
    EXPECT_TRUE(CheckManifest(target.manifestFile, *target.archives).clean());

    // a build once the grace period is over removes it and the old readme's object
    options.now += options.graceSeconds;
    // The clock now stands exactly graceSeconds after the build that retired the files, which
    // already counts as over.
    const BuildSummary later = BuildUpdateFolder(options, nullptr);
    EXPECT_TRUE(later.removed.contains(QStringLiteral("system/L2.ini.7z")))
        << later.removed.join(u' ').toStdString();
    EXPECT_EQ(later.removed.size(), 3) << "the archive, its object and the old readme's object";
    EXPECT_FALSE(Exists(outFile(QStringLiteral("system/L2.ini.7z"))));
    EXPECT_EQ(later.waiting, QStringList());
}

TEST_F(PublishBuild, MissingArchiveIsRepackedAndFolderOfGoneFilesIsRemovedAfterTheGrace) {
    // Both early builds use this same time, so the wait for the data folder's archive is counted
    // from 1'000'000.
    options.now = 1'000'000;
    BuildUpdateFolder(options, nullptr);
    // The game file is unchanged and the manifest still names it, so the builder has to look for
    // the archive on disk to see that it must be packed again.
    QFile::remove(outFile(QStringLiteral("readme.txt.7z")));
    QDir(game.file("data")).removeRecursively();
    const BuildSummary summary = BuildUpdateFolder(options, nullptr);
    EXPECT_EQ(summary.packed, QStringList{QStringLiteral("readme.txt")});
    EXPECT_EQ(summary.removed, QStringList());
    EXPECT_TRUE(Exists(outFile(QStringLiteral("data/maps/a.bin.7z"))));
    // Tries both sides of the limit: at graceSeconds - 1 the archive stays, and one second later
    // it goes. The build in between must not start the wait afresh, or the last one would still be
    // too early.
    options.now += options.graceSeconds - 1;
    EXPECT_EQ(BuildUpdateFolder(options, nullptr).removed, QStringList()) << "one second early";
    options.now += 1;
    EXPECT_TRUE(BuildUpdateFolder(options, nullptr).removed.contains(QStringLiteral("data/maps/a.bin.7z")));
    // Removing the archive empties data/maps and then data, and the emptied folders have to go
    // too.
    EXPECT_FALSE(Exists(outFile(QStringLiteral("data"))));
}

TEST_F(PublishBuild, LauncherInsideGameFolderIsLeftOutOfTheFileList) {
    // Differs from the launcher's L.exe in letter case alone, so the match must ignore case.
    WriteFile(game.file("l.EXE"), "old launcher");
    const BuildSummary summary = BuildUpdateFolder(options, nullptr);
    EXPECT_FALSE(ReadFile(outFile(QStringLiteral("updates.lst"))).contains("l.EXE"));
    // The first warning is read on the next line, so the count is asserted before it.
    ASSERT_EQ(summary.warnings.size(), 1);
    EXPECT_TRUE(summary.warnings[0].startsWith(QStringLiteral("l.EXE is left out")));
}

// Folders given the wrong way round are refused before anything is written, naming the argument.
TEST_F(PublishBuild, RefusesFoldersThatLookSwapped) {
    // A folder that holds an updates.lst, for the case that names an earlier update folder as the
    // game folder.
    WriteFile(out.file("upd_old/updates.lst"), "[files]\r\nfcount=0\r\n");
    // The dotted path leaves the output folder and enters the game folder by its name, which works
    // because both temporary folders share a parent. It ends in x/y, which does not exist, so the
    // refusal must also cover folders still to be created.
    const struct {
        const char* name;
        QString gameDir, outDir;
        const char* reason;
    } cases[] = {
        {"out inside game", game.path(), game.file("upd"), "lies inside GAME_DIR"},
        {"out inside game, through dots", game.path(),
         out.path() + QStringLiteral("../") + QDir(game.path()).dirName() + QStringLiteral("/x/y"),
         "lies inside GAME_DIR"},
        {"out is game", game.path(), game.path() + QStringLiteral("."), "is GAME_DIR itself"},
        {"game holds a manifest", out.file("upd_old"), out.file("fresh"), "looks like an update folder"},
        {"game inside out", game.path(), game.path() + QStringLiteral(".."), "lies inside OUT_DIR"},
        {"game missing", out.file("nowhere"), out.file("fresh"), "GAME_DIR "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        options.gameDir = c.gameDir;
        options.outDir = c.outDir;
        try {
            BuildUpdateFolder(options, nullptr);
            // Records the failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << "went through";
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.reason))) << e.what();
        }
        // upd, x and fresh are the places the cases above would have written to. Checking the
        // three after each case shows that a refusal came before a folder was made.
        EXPECT_FALSE(Exists(game.file("upd")));
        EXPECT_FALSE(Exists(game.file("x")));
        EXPECT_FALSE(Exists(out.file("fresh")));
    }
}

// A dry run lists what goes where and touches nothing; a glob that matches nothing is a warning, or
// an error when the build is strict.
TEST_F(PublishBuild, PlanListsFilesAndWarnsOfGlobsMatchingNothing) {
    WriteFile(game.file("system/l2.ini.bak"), "old");
    options.excludeGlobs = {QStringLiteral("logs"), QStringLiteral("**/*.bak")};
    // The second pattern is misspelt on purpose, so that it matches nothing and brings about the
    // warning.
    options.startupGlobs = {QStringLiteral("system/*.exe"), QStringLiteral("sytem/*")};
    const BuildPlan plan = PlanBuild(options);
    QStringList listed;
    // Folds the start-up flag and the path into one text, so a single comparison covers order,
    // paths and flags. The letters c and n are those the manifest uses.
    for (const PlannedFile& file : plan.files)
        listed.append((file.startup ? QStringLiteral("c ") : QStringLiteral("n ")) + file.relative);
    EXPECT_EQ(listed, (QStringList{QStringLiteral("n data/maps/a.bin"), QStringLiteral("n readme.txt"),
                                   QStringLiteral("c system/l2.exe"), QStringLiteral("n system/L2.ini")}));
    // Excluded files are listed one by one, even where the glob named their folder.
    EXPECT_EQ(plan.excluded,
              (QStringList{QStringLiteral("logs/today.log"), QStringLiteral("system/l2.ini.bak")}));
    // Both exclude globs match something here, so the misspelt start-up glob is the sole one
    // warned of.
    EXPECT_EQ(plan.warnings, QStringList{QStringLiteral("--startup 'sytem/*' matches no file")});
    EXPECT_FALSE(Exists(options.outDir));

    // The same options now have to throw, with the text that was a warning before.
    options.strict = true;
    try {
        PlanBuild(options);
        ADD_FAILURE() << "a strict plan went through";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("--startup 'sytem/*' matches no file"))) << e.what();
    }
}

TEST_F(PublishBuild, RefusedBuildKeepsThePreviousManifest) {
    BuildUpdateFolder(options, nullptr);
    // The bytes of a good manifest, to be compared after the refused build.
    const QByteArray before = ReadFile(outFile(QStringLiteral("updates.lst")));
    // Two separate faults: a name with the field separator, and one that differs from readme.txt
    // in letter case alone. The second needs a file system that tells the two apart.
    WriteFile(game.file("bad|name.txt"), "x");
    WriteFile(game.file("README.TXT"), "x");
    try {
        BuildUpdateFolder(options, nullptr);
        FAIL() << "the build went through";
    } catch (const Error& e) {
        // every refused name is listed at once
        EXPECT_TRUE(e.message().contains(QStringLiteral("bad|name.txt: '|' separates manifest fields")))
            << e.what();
        EXPECT_TRUE(e.message().contains(QStringLiteral("differs from"))) << e.what();
    }
    // Names have to be judged before the manifest is replaced, so players can go on using the
    // earlier one.
    EXPECT_EQ(ReadFile(outFile(QStringLiteral("updates.lst"))), before);
}

// A name may hold what a format string would take for a place marker.
TEST(PublishNames, PercentSignsAreWrittenAsTheyAre) {
    TempDir game, out;
    WriteFile(game.file("100%1 %2.txt"), "odd");
    BuildOptions options;
    options.gameDir = game.path();
    options.outDir = out.path();
    options.server = QStringLiteral("10.0.0.1");
    BuildUpdateFolder(options, nullptr);
    const QString written = QString::fromUtf8(ReadFile(out.file(QStringLiteral("updates.lst"))));
    // The expected text is joined with plus signs because arg would take the %1 and %2 in the file
    // name for markers of its own. With no launcher there is no self section, and a server without
    // modifyHosts gives ModifyHost=0.
    EXPECT_EQ(written.left(written.indexOf(QStringLiteral("[sha256]\r\n"))),
              QStringLiteral("[files]\r\nfcount=1\r\nF1=100%1 %2.txt|") + Crc("odd") + u'|' +
                  QString::number(QFileInfo(out.file("100%1 %2.txt.7z")).size()) +
                  QStringLiteral("|n\r\n[misc]\r\nServer=10.0.0.1\r\nModifyHost=0\r\n"));
    CheckTarget target = OpenCheckTarget(out.path());
    EXPECT_TRUE(CheckManifest(target.manifestFile, *target.archives).clean());
}

// The previous manifest is read as the launcher reads it: an archive its entries name is kept or
// removed by what the entry says, whatever else the file holds.
TEST(PublishRebuild, ReadsThePreviousManifestAsTheLauncherDoes) {
    TempDir game, out;
    WriteFile(game.file("kept.txt"), "kept");
    BuildOptions options;
    options.gameDir = game.path();
    options.outDir = out.path();
    // This first build packs kept.txt, so its archive is in place when the manifest is replaced by
    // the edited one.
    BuildUpdateFolder(options, nullptr);
    WriteFile(out.file("gone.txt.7z"), "archive of a file no longer published");
    WriteFile(out.file("other.txt.7z"), "an archive the manifest never named");
    // hand-edited: lower-case keys, an extra leading field, a hexadecimal size and a new entry
    WriteFile(out.file("updates.lst"), QStringLiteral("[FILES]\nFCOUNT=2\nf1=extra|kept.txt|%1|0x4|n\n"
                                                      "F2=gone.txt|1|1|n\n")
                                           .arg(Crc("kept"))
                                           .toUtf8());
    // The extra field must not hide kept.txt or its checksum, so the file counts as unchanged.
    // gone.txt is named but no longer in the game folder, so its archive starts waiting;
    // other.txt.7z is named nowhere and is left alone, out of the waiting list too.
    const BuildSummary summary = BuildUpdateFolder(options, nullptr);
    EXPECT_EQ(summary.unchanged, QStringList{QStringLiteral("kept.txt")});
    EXPECT_EQ(summary.waiting, QStringList{QStringLiteral("gone.txt.7z")});
    EXPECT_TRUE(Exists(out.file("other.txt.7z")));
}

// One refused path with a fragment of the reason given for it. The name becomes part of the test's
// name, where GoogleTest accepts letters and digits but no blanks.
struct NameCase {
    const char* name;
    const char* path; // created in the game folder
    const char* reason;
};

class RefusedName : public ::testing::TestWithParam<NameCase> {};

TEST_P(RefusedName, BuildNamesTheFileAndWritesNoManifest) {
    TempDir game, out;
    // A good file beside the bad one shows that a single refused name stops the whole build. It is
    // also the partner that the letter-case twin and the archive-named folder clash with.
    WriteFile(game.file(QStringLiteral("ok.txt")), "fine");
    WriteFile(game.file(QString::fromUtf8(GetParam().path)), "x");
    BuildOptions options;
    options.gameDir = game.path();
    options.outDir = out.path();
    try {
        BuildUpdateFolder(options, nullptr);
        FAIL() << "the build went through";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QString::fromUtf8(GetParam().reason))) << e.what();
    }
    // The output folder began empty, so a manifest here would mean that names were judged too
    // late.
    EXPECT_FALSE(Exists(out.file(QStringLiteral("updates.lst"))));
}

// Folder names are held to the same rules as file names, as dir./x.txt shows, and a device name is
// refused with an extension too. The last two clash with the output: ok.txt is packed as
// ok.txt.7z, so a folder cannot have that name, and updates.lst is where the manifest goes.
INSTANTIATE_TEST_SUITE_P(
    Names, RefusedName,
    ::testing::Values(NameCase{"Bar", "a|b.txt", "'|' separates manifest fields"},
                      NameCase{"LeadingBlank", " lead.txt", "leading blank"},
                      NameCase{"TrailingBlank", "dir/trail.txt ", "ends in a blank or a dot"},
                      NameCase{"TrailingDot", "dir./x.txt", "ends in a blank or a dot"},
                      NameCase{"Backslash", "back\\slash.txt", "'\\' separates folders"},
                      NameCase{"Colon", "c:d.txt", "':' is not allowed"},
                      NameCase{"Question", "why?.txt", "'?' is not allowed"},
                      NameCase{"Newline", "two\nlines.txt", "control character"},
                      NameCase{"Device", "system/con.txt", "reserved device name"},
                      NameCase{"CaseTwin", "OK.TXT", "only in letter case"},
                      NameCase{"FolderNamedLikeArchive", "ok.txt.7z/inner.bin", "name of an archive"},
                      NameCase{"FolderNamedLikeManifest", "updates.lst/x", "name of an archive"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PublishOptions, RefusesBadSelfNameAndServer) {
    TempDir game, out, launcher;
    WriteFile(game.file("a.txt"), "a");
    WriteFile(launcher.file("my launcher.exe"), "x");
    WriteFile(launcher.file("L&.exe"), "x");
    // A case sets either the launcher or the server and leaves the other empty, so the refusal can
    // come from that one value. The address with a line break is refused although its second line
    // alone would be valid, and 1.2.3 lacks the fourth number.
    const struct {
        QString self, server;
        const char* reason;
    } cases[] = {
        {launcher.file("my launcher.exe"), {}, "without blanks"},
        {launcher.file("L&.exe"), {}, "plain file name"},
        {{}, QStringLiteral("evil.example\n1.2.3.4"), "not an IPv4 or IPv6 address"},
        {{}, QStringLiteral("1.2.3"), "not an IPv4 or IPv6 address"},
    };
    for (const auto& c : cases) {
        // Fresh options per case, so no value is carried over from the one before.
        BuildOptions options;
        options.gameDir = game.path();
        options.outDir = out.path();
        options.selfFile = c.self;
        options.server = c.server;
        try {
            BuildUpdateFolder(options, nullptr);
            ADD_FAILURE() << "went through: " << c.reason;
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.reason))) << e.what();
        }
    }
}

// One pattern tried on one path, with the answer expected; both use forward slashes. The name
// again becomes part of the test's name.
struct GlobCase {
    const char* name;
    const char* glob;
    const char* path;
    bool matches;
};

class Glob : public ::testing::TestWithParam<GlobCase> {};

TEST_P(Glob, MatchesPathOrLeadingFolder) {
    // The glob is the first argument and the path the second; swapping them would still compile,
    // as both are texts.
    EXPECT_EQ(MatchesGlob(QString::fromUtf8(GetParam().glob), QString::fromUtf8(GetParam().path)),
              GetParam().matches);
}

INSTANTIATE_TEST_SUITE_P(
    Globs, Glob,
    ::testing::Values(GlobCase{"StarInFolder", "system/*.exe", "system/l2.exe", true},
                      GlobCase{"StarStaysInFolder", "system/*.exe", "system/sub/l2.exe", false},
                      GlobCase{"CaseIgnored", "system/*.exe", "System/L2.EXE", true},
                      GlobCase{"FolderTakesContents", "logs", "logs/a/b.log", true},
                      GlobCase{"NoPrefixMatch", "log", "logs/a.log", false},
                      GlobCase{"TopStar", "*.txt", "dir/a.txt", false},
                      GlobCase{"AnyDepth", "**/*.bak", "system/l2.ini.bak", true},
                      GlobCase{"AnyDepthTop", "**/*.bak", "a.bak", true},
                      GlobCase{"AnyDepthDeep", "**/*.bak", "a/b/c/d.BAK", true},
                      GlobCase{"AnyDepthMiddle", "data/**/x.bin", "data/x.bin", true},
                      GlobCase{"AnyDepthMiddleDeep", "data/**/x.bin", "data/a/b/x.bin", true},
                      GlobCase{"AnyDepthOtherTop", "data/**/x.bin", "maps/a/x.bin", false},
                      GlobCase{"AnyDepthFolder", "**/logs", "a/b/logs/c.txt", true},
                      GlobCase{"Everything", "**", "a/b.txt", true},
                      GlobCase{"StarSkipsDotName", "*", ".hidden", false},
                      GlobCase{"TrailingSlash", "logs/", "logs/a.log", true},
                      GlobCase{"Cyrillic", "\xd1\x81\xd0\xb8\xd1\x81/*", "\xd0\xa1\xd0\x98\xd0\xa1/a.dat",
                               true},
                      GlobCase{"Blanks", "my maps/*.map", "My Maps/a b.map", true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace orvane::publish
