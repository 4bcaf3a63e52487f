// A second release compared with the first: the dry run's preview, the build's download counts and the
// limit on them.
#include "tests/support/test_data.h"
#include "tests/support/testutil.h"
#include "tools/publish/build/builder.h"
#include "tools/publish/build/preview.h"
#include "util/errors.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace orvane::publish {
namespace {

using test::Noise;
using test::TempDir;
using test::WriteFile;

// Builds one release in the fixture, edits the game folder, and compares the next release with the
// first. The edits give each outcome once: one file kept, one grown, one dropped and one added.
// The tests read that difference from the dry run's preview, from the build's summary and from the
// size limit. Each starts with the first release on disk and the second not yet built.
class ReleasePair : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFile(game.file("same.txt"), "kept as it was");
        WriteFile(game.file("grows.bin"), Noise(20000, 1));
        WriteFile(game.file("gone.txt"), "dropped");
        options.gameDir = game.path();
        options.outDir = out.path() + QStringLiteral("upd");
        options.level = 0;
        first = BuildUpdateFolder(options, nullptr);
        // The same seed gives the same bytes, so the old content is a prefix of the new one and
        // the patch stays far smaller than the archive.
        WriteFile(game.file("grows.bin"), Noise(20000, 1) + "a little more");
        QFile::remove(game.file("gone.txt"));
        WriteFile(game.file("new dir/новый é.txt"), "new");
    }
    qint64 ArchiveSize(const QString& relative) const {
        return QFileInfo(options.outDir + u'/' + relative + QStringLiteral(".7z")).size();
    }

    TempDir game, out;
    BuildOptions options;
    BuildSummary first;
};

TEST_F(ReleasePair, PreviewListsWhatChangedWithoutWriting) {
    const ReleasePreview preview = PreviewRelease(PlanBuild(options));
    EXPECT_EQ(preview.added, QStringList{QStringLiteral("new dir\\новый é.txt")});
    EXPECT_EQ(preview.changed, QStringList{QStringLiteral("grows.bin")});
    EXPECT_EQ(preview.unchanged, QStringList{QStringLiteral("same.txt")});
    EXPECT_EQ(preview.removed, QStringList{QStringLiteral("gone.txt")});
    EXPECT_EQ(preview.unchangedArchiveBytes, ArchiveSize(QStringLiteral("same.txt")));
    // Plain file sizes, unlike the archive size above: grows.bin is now 20000 + 13 bytes and the
    // added file 3, so 20016.
    EXPECT_EQ(preview.changedFileBytes, 20000 + 13 + 3);
}

TEST_F(ReleasePair, SummaryCountsWhatEachPlayerDownloads) {
    // the first release: everything is new, nothing by patch
    EXPECT_EQ(first.update.withoutPatches, first.update.newPlayer);
    EXPECT_EQ(first.update.patched, 0);
    const BuildSummary second = BuildUpdateFolder(options, nullptr);
    const qint64 grown = ArchiveSize(QStringLiteral("grows.bin")),
                 added = ArchiveSize(QStringLiteral("new dir/новый é.txt"));
    EXPECT_EQ(second.update.withoutPatches, grown + added);
    EXPECT_EQ(second.update.newPlayer, grown + added + ArchiveSize(QStringLiteral("same.txt")));
    ASSERT_EQ(second.patchesMade.size(), 1);
    EXPECT_EQ(second.update.patched, 1);
    const qint64 patch = QFileInfo(options.outDir + u'/' + second.patchesMade.first()).size();
    EXPECT_LT(patch, grown);
    // The added file has no earlier version to patch from, so its full archive counts here too.
    EXPECT_EQ(second.update.withPatches, patch + added);
    EXPECT_TRUE(second.signedBy.isEmpty());
}

TEST_F(ReleasePair, AnOversizedUpdateIsNotPublished) {
    const QByteArray before = test::ReadFile(options.outDir + QStringLiteral("/updates.lst"));
    options.maxUpdateBytes = 10;
    try {
        BuildUpdateFolder(options, nullptr);
        FAIL() << "built";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("more than --max-update-bytes 10")))
            << e.message().toStdString();
    }
    // The limit must stop the build before the manifest is replaced, so the bytes are compared
    // with those read beforehand.
    EXPECT_EQ(test::ReadFile(options.outDir + QStringLiteral("/updates.lst")), before);
    options.maxUpdateBytes = 1 << 20;
    EXPECT_NO_THROW(BuildUpdateFolder(options, nullptr));
}

} // namespace
} // namespace orvane::publish
