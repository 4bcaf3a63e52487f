// Releases published while players play: every archive and patch also as an immutable object named by
// its SHA-256, what a release stops naming kept for a grace period, and a manifest no larger than
// launchers read.
#include "tests/support/test_data.h"
#include "tests/support/testutil.h"
#include "tools/publish/build/builder.h"
#include "tools/publish/grace/grace.h"
#include "update/crypto/sha256.h"
#include "update/manifest/manifest.h"
#include "util/errors.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/qt_print.h"

using namespace orvane;
using namespace orvane::publish;
using test::Noise;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

namespace {

// Builds run at this set time instead of the clock's, so the tests can reach the last second of a
// grace period and the first one after it.
constexpr qint64 Start = 1'800'000'000;

class PublishObjects : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFile(game.file("system/l2.exe"), "client, build 1");
        WriteFile(game.file("maps/old.map"), Noise(50000, 2));
        WriteFile(game.file("system/table.dat"), Noise(60000, 3));
        options.gameDir = game.path();
        options.outDir = out.path();
        options.level = 1;
        options.patchLevel = 3;
        options.now = Start;
    }
    QString Out(const QString& relative) const { return out.path() + u'/' + relative; }
    Manifest Published() const { return Manifest::parse(ReadFile(Out(QStringLiteral("updates.lst")))); }
    QString ObjectOf(const FileEntry& entry) const {
        return ObjectPath(QStringLiteral("objects/"), entry.hashes->archiveSha256, QStringLiteral(".7z"));
    }
    // A second release: the map is gone, the table changed a little (a patch), the client changed.
    Manifest SecondRelease() {
        QFile::remove(game.file("maps/old.map"));
        QByteArray table = ReadFile(game.file("system/table.dat"));
        // XOR with a non-zero value changes the byte whatever it was, so the table surely differs
        // while keeping its 60000 bytes.
        table[100] = char(table[100] ^ 0x55);
        WriteFile(game.file("system/table.dat"), table);
        WriteFile(game.file("system/l2.exe"), "client, build 2");
        // A test must run a first build before calling this. Without an earlier release in the
        // output folder there is nothing to patch from and nothing to retire. options.now is still
        // Start, which becomes the time of retirement.
        BuildUpdateFolder(options, nullptr);
        return Published();
    }

    TempDir game, out;
    BuildOptions options;
};

TEST_F(PublishObjects, EveryArchiveIsAlsoAnObjectNamedByItsHash) {
    BuildUpdateFolder(options, nullptr);
    const Manifest manifest = Published();
    ASSERT_EQ(manifest.release.objects, QStringLiteral("objects/"));
    EXPECT_TRUE(ReadFile(Out(QStringLiteral("updates.lst"))).contains("objects=objects/\r\n"));
    ASSERT_EQ(manifest.files.size(), 3u);
    for (const FileEntry& entry : manifest.files) {
        const QString object = ObjectOf(entry);
        // Objects lie in subfolders named by the first two hex digits of the hash: one that starts
        // with 3f goes under objects/3f/.
        EXPECT_TRUE(object.startsWith(QStringLiteral("objects/") +
                                      QString::fromLatin1(entry.hashes->archiveSha256.left(2)) + u'/'));
        const QByteArray bytes = ReadFile(Out(object));
        EXPECT_EQ(bytes, ReadFile(Out(entry.archivePath()))) << "the same bytes as the legacy archive";
        EXPECT_EQ(bytes.size(), entry.hashes->archiveSize);
        EXPECT_EQ(Sha256::of(bytes).toHex(), entry.hashes->archiveSha256);
    }

    // a rebuild keeps every object as it is: a cache may hold it for good
    const QString object = Out(ObjectOf(manifest.files.at(0)));
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(object).constData(), &before), 0);
    BuildUpdateFolder(options, nullptr);
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(object).constData(), &after), 0);
    // A new file moved into place would have another inode number, so an equal one shows that the
    // rebuild did not replace the object.
    EXPECT_EQ(after.st_ino, before.st_ino);

    // one cut short by a broken copy is written again
    QFile::resize(object, 10);
    // The object still exists, only with 10 bytes, so the build cannot decide by existence alone;
    // it must notice the damage and write the full archive, which is then compared with the legacy
    // copy.
    BuildUpdateFolder(options, nullptr);
    EXPECT_EQ(ReadFile(object), ReadFile(Out(manifest.files.at(0).archivePath())));
}

TEST_F(PublishObjects, PatchesAreObjectsAndNothingGoesUnderPatches) {
    BuildUpdateFolder(options, nullptr);
    const Manifest second = SecondRelease();
    ASSERT_FALSE(second.patches.empty());
    for (const PatchEntry& patch : second.patches) {
        // A patch has no second name: the path in the manifest is the object path derived from its
        // hash, unlike archives, which also keep a legacy path.
        EXPECT_EQ(patch.path, ObjectPath(QStringLiteral("objects/"), patch.sha256, QStringLiteral(".zst")));
        const QByteArray bytes = ReadFile(Out(patch.path));
        EXPECT_EQ(bytes.size(), patch.size);
        EXPECT_EQ(Sha256::of(bytes).toHex(), patch.sha256);
    }
    EXPECT_FALSE(QFileInfo::exists(Out(QStringLiteral("patches"))));
}

// What the second release stops naming (the map's archive and object, the first client's and table's
// objects) stays for the grace period, for players who read the first manifest a moment ago; a build or
// a prune once it is over removes it.
struct Retirement {
    const char* name;
    bool byPrune;
};

class GracePeriod : public PublishObjects, public ::testing::WithParamInterface<Retirement> {};

TEST_P(GracePeriod, WhatANewReleaseStopsNamingStaysForTheGraceThenGoes) {
    BuildUpdateFolder(options, nullptr);
    const Manifest first = Published();
    const Manifest second = SecondRelease();
    QStringList retired;
    // The retired paths are those of the first release that the second does not name. The archive
    // paths of l2.exe and table.dat are in both, only with new contents, so they drop out. Left
    // are the map's archive and its object, and the first objects of the client and the table:
    // four.
    const QSet<QString> named = NamedPaths(second);
    for (const QString& path : NamedPaths(first)) {
        if (!named.contains(path))
            retired.append(path);
    }
    retired.sort();
    ASSERT_EQ(retired.size(), 4) << retired.join(u' ').toStdString();
    EXPECT_TRUE(retired.contains(QStringLiteral("maps/old.map.7z")));
    for (const QString& path : retired)
        EXPECT_TRUE(QFileInfo::exists(Out(path))) << path.toStdString();
    // A line is the time of retirement, a blank and the path, such as "1800000000
    // maps/old.map.7z".
    const QByteArray list = ReadFile(Out(GraceListName));
    for (const QString& path : retired)
        EXPECT_TRUE(list.contains(QByteArray::number(Start) + ' ' + path.toUtf8() + '\n')) << list.data();

    const qint64 grace = options.graceSeconds;
    // Gives both routes one result type. The prune gets the time as an argument, the build through
    // options.now; the game folder is unchanged, so that build retires nothing new.
    const auto retire = [&](qint64 at) {
        if (GetParam().byPrune)
            return PruneUpdateFolder(out.path(), at, grace);
        options.now = at;
        const BuildSummary summary = BuildUpdateFolder(options, nullptr);
        return GraceSummary{summary.removed, summary.waiting};
    };
    // One second short of the grace period nothing may go. This call must come before the next
    // one, which removes the files.
    GraceSummary early = retire(Start + grace - 1);
    early.waiting.sort();
    EXPECT_EQ(early.removed, QStringList());
    EXPECT_EQ(early.waiting, retired);
    // The bound is inclusive: a file whose age equals the grace period is removed.
    GraceSummary done = retire(Start + grace);
    done.removed.sort();
    EXPECT_EQ(done.removed, retired);
    for (const QString& path : retired)
        EXPECT_FALSE(QFileInfo::exists(Out(path))) << path.toStdString();
    EXPECT_FALSE(QFileInfo::exists(Out(QStringLiteral("maps")))) << "an emptied folder goes too";
    EXPECT_FALSE(QFileInfo::exists(Out(GraceListName))) << "nothing left to wait for";
    // what the release names stays, whole
    for (const QString& path : NamedPaths(second))
        EXPECT_TRUE(QFileInfo::exists(Out(path))) << path.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Retirements, GracePeriod,
                         ::testing::Values(Retirement{"ByBuild", false}, Retirement{"ByPrune", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A file published again before its grace ends leaves the list and stays.
TEST_F(PublishObjects, AFilePublishedAgainLeavesTheGraceList) {
    BuildUpdateFolder(options, nullptr);
    const QByteArray map = ReadFile(game.file("maps/old.map"));
    QFile::remove(game.file("maps/old.map"));
    BuildUpdateFolder(options, nullptr);
    EXPECT_TRUE(ReadFile(Out(GraceListName)).contains("maps/old.map.7z"));
    WriteFile(game.file("maps/old.map"), map);
    BuildUpdateFolder(options, nullptr);
    EXPECT_FALSE(ReadFile(Out(GraceListName)).contains("maps/old.map.7z"));
    // Ten grace periods later a line left in the list would be long due, so the file staying
    // proves that the line is gone and not merely early.
    options.now += 10 * options.graceSeconds;
    EXPECT_FALSE(BuildUpdateFolder(options, nullptr).removed.contains(QStringLiteral("maps/old.map.7z")));
    EXPECT_TRUE(QFileInfo::exists(Out(QStringLiteral("maps/old.map.7z"))));
    for (const QString& path : NamedPaths(Published()))
        EXPECT_TRUE(QFileInfo::exists(Out(path))) << path.toStdString();
}

// The grace list may be edited by hand, or by someone hostile: no line removes anything outside the
// update folder, through a link, the manifest, the history, or a file the manifest names.
TEST_F(PublishObjects, AHostileGraceListRemovesNothingOutsideTheFolder) {
    TempDir outside;
    WriteFile(outside.file("victim.7z"), "not ours");
    WriteFile(outside.file("deep/victim.zst"), "not ours");
    BuildUpdateFolder(options, nullptr);
    const Manifest manifest = Published();
    // objects/ln leads to a folder outside and objects/aa.7z, below, straight to a file there.
    // Both have plain paths without "..", so only a look at the disk can tell them apart from real
    // objects.
    ASSERT_EQ(::symlink(QFile::encodeName(outside.path()).constData(),
                        QFile::encodeName(Out(QStringLiteral("objects/ln"))).constData()),
              0);
    ASSERT_EQ(::symlink(QFile::encodeName(outside.file("victim.7z")).constData(),
                        QFile::encodeName(Out(QStringLiteral("objects/aa.7z"))).constData()),
              0);
    const QString history =
        QStringLiteral("history/system/l2.exe.7z/") + QString(64, u'a') + QStringLiteral(".7z");
    WriteFile(Out(history), "kept history");
    const QString named = ObjectOf(manifest.files.at(0));
    // Computed, so that the number of ".." steps is right wherever the temporary folders lie and
    // the line truly leads to the victim.
    const QString relativeOutside = QDir(out.path()).relativeFilePath(outside.file("victim.7z"));
    // Time 0 makes a line long overdue, so what protects a file is its path and not its age. The
    // paths cover steps upwards, a full path, ways through the two links, the manifest, the list
    // itself, the history and two files that the release names. The lines with -5 and with a
    // number too large for 64 bits have no usable time.
    const QByteArray hostile = "0 ../victim.7z\n"
                               "0 " +
                               relativeOutside.toUtf8() +
                               "\n"
                               "0 " +
                               outside.file("victim.7z").toUtf8() +
                               "\n"
                               "0 objects/ln/victim.7z\n"
                               "0 objects/ln/deep/victim.zst\n"
                               "0 objects/aa.7z\n"
                               "0 objects/./../../victim.7z\n"
                               "0 updates.lst\n"
                               "0 .orvane-grace\n"
                               "0 " +
                               history.toUtf8() +
                               "\n"
                               "0 " +
                               named.toUtf8() +
                               "\n"
                               "0 " +
                               manifest.files.at(0).archivePath().toUtf8() +
                               "\n"
                               "-5 maps/old.map.7z\n"
                               "99999999999999999999999 maps/old.map.7z\n"
                               "garbage\n\n\0binary\n";
    WriteFile(Out(GraceListName), hostile);
    // The prune runs first, on the list as written; the build then works on what the prune left.
    PruneUpdateFolder(out.path(), Start + 100 * options.graceSeconds, options.graceSeconds);
    BuildUpdateFolder(options, nullptr);
    EXPECT_EQ(ReadFile(outside.file("victim.7z")), QByteArray("not ours"));
    EXPECT_EQ(ReadFile(outside.file("deep/victim.zst")), QByteArray("not ours"));
    // The link itself must stay, neither followed nor deleted.
    EXPECT_TRUE(QFileInfo(Out(QStringLiteral("objects/aa.7z"))).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(Out(QStringLiteral("updates.lst"))));
    EXPECT_TRUE(QFileInfo::exists(Out(history)));
    for (const QString& path : NamedPaths(manifest))
        EXPECT_TRUE(QFileInfo::exists(Out(path))) << path.toStdString();
}

struct ListLine {
    const char* name;
    const char* line;
    bool kept;
};

class GraceListLines : public ::testing::TestWithParam<ListLine> {};

TEST_P(GraceListLines, OnlyAPlainRelativeArchiveOrPatchIsKept) {
    const GraceList list = ParseGraceList(GetParam().line, Start);
    EXPECT_EQ(list.size(), GetParam().kept ? 1 : 0) << GetParam().line;
}

// The path must be relative, with plain steps and forward slashes. An archive or patch ending is
// needed, as the refusal of updates.lst shows, and history/ is refused even with a fitting one.
// Blanks around the two parts do no harm, and a file name may contain one. In the last case the
// dot ends the hex escape, which would otherwise take in further hex digits.
INSTANTIATE_TEST_SUITE_P(
    Lines, GraceListLines,
    ::testing::Values(
        ListLine{"Archive", "5 maps/old.map.7z", true}, ListLine{"ObjectPatch", "5 objects/ab/ab.zst", true},
        ListLine{"BlanksAround", "  5   a b.7z  ", true}, ListLine{"Parent", "5 ../a.7z", false},
        ListLine{"InnerParent", "5 objects/../../a.7z", false}, ListLine{"Dot", "5 ./a.7z", false},
        ListLine{"Absolute", "5 /etc/a.7z", false}, ListLine{"Backslash", "5 a\\..\\..\\b.7z", false},
        ListLine{"DoubleSlash", "5 objects//a.7z", false}, ListLine{"Manifest", "5 updates.lst", false},
        ListLine{"History", "5 history/a/b.7z", false}, ListLine{"NegativeTime", "-5 a.7z", false},
        ListLine{"NoTime", "a.7z", false}, ListLine{"HugeTime", "9999999999999999999999 a.7z", false},
        ListLine{"ControlCharacter", "5 a\x01.7z", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Now is 1000 here. The line at 9000 is pulled back to 1000, so a time in the future cannot hold a
// file longer than one grace period from now; of 300 and 200 for b.7z the smaller one stays.
// Writing the list out and parsing it again must give the same list.
TEST(GraceListTimes, ATimeAfterNowCountsAsNowAndTheEarlierOfTwoLinesWins) {
    const GraceList list = ParseGraceList("9000 a.7z\n300 b.7z\n200 b.7z\n", 1000);
    EXPECT_EQ(list.value(QStringLiteral("a.7z")), 1000);
    EXPECT_EQ(list.value(QStringLiteral("b.7z")), 200);
    EXPECT_EQ(ParseGraceList(GraceListText(list), 1000), list);
}

// A manifest larger than launchers read is refused before anything is put in place; near it, a warning.
TEST_F(PublishObjects, AManifestOverTheBoundIsRefusedAndNearItWarned) {
    options.patchHistory = 0; // the manifests of the releases keep one size
    BuildUpdateFolder(options, nullptr);
    const QByteArray before = ReadFile(Out(QStringLiteral("updates.lst")));
    const QByteArray archiveBefore = ReadFile(Out(QStringLiteral("system/l2.exe.7z")));
    WriteFile(game.file("system/l2.exe"), "client, build 2");
    // A manifest of three files with their hashes does not fit in 200 bytes, so the next build has
    // to fail.
    options.manifestMaxBytes = 200;
    try {
        BuildUpdateFolder(options, nullptr);
        FAIL() << "a manifest over the bound was written";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("more than"))) << e.what();
    }
    // Client build 2 would have changed both files. That they are as before shows that the size is
    // checked before the archives with fixed names are replaced.
    EXPECT_EQ(ReadFile(Out(QStringLiteral("updates.lst"))), before);
    EXPECT_EQ(ReadFile(Out(QStringLiteral("system/l2.exe.7z"))), archiveBefore)
        << "no legacy archive of a release that was refused";

    // The bound is a tenth above the size of the manifest: for 1000 bytes it is 1100, so the
    // manifest takes up about 91 percent, which is allowed but draws the warning.
    options.manifestMaxBytes = qint64(double(before.size()) * 1.1);
    const BuildSummary summary = BuildUpdateFolder(options, nullptr);
    ASSERT_EQ(summary.warnings.size(), 1);
    EXPECT_TRUE(summary.warnings.at(0).contains(QStringLiteral("near")))
        << summary.warnings.at(0).toStdString();
    // With no bound set, the build uses its own default, which this small manifest is not near.
    options.manifestMaxBytes.reset();
    EXPECT_EQ(BuildUpdateFolder(options, nullptr).warnings, QStringList());
}

} // namespace
