// Patches made by a build: each changed file gets a patch from each of its kept earlier versions, the
// history and the patches rotate with the releases, and what a build no longer lists goes.
#include "tests/support/qt_print.h"
#include "tests/support/testutil.h"
#include "tools/publish/build/builder.h"
#include "tools/publish/check/checker.h"
#include "tools/publish/patches/patch_history.h"
#include "update/crypto/sha256.h"
#include "update/manifest/manifest.h"
#include "update/patch/patch_apply.h"

#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace orvane::publish {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// A table of records; every release changes a few of them.
QByteArray Table(int release) {
    QByteArray bytes;
    for (int i = 0; i < 8000; ++i)
        bytes += "row " + QByteArray::number(i) + " price " +
                 QByteArray::number(i % 97 == 0 ? i * release : i) + "\n";
    return bytes;
}

class PublishPatches : public ::testing::Test {
protected:
    PublishPatches() {
        options.gameDir = game.path();
        options.outDir = out.path() + QStringLiteral("upd");
        options.packer = Packer::Builtin;
        options.level = 1;
        options.patchLevel = 3;
        options.patchHistory = 2;
        options.graceSeconds = 0; // what a release stops naming goes at once: the rotation shows
        WriteFile(game.file(QStringLiteral("system/note.txt")), "unchanged");
    }

    // Publishes the game folder with the table at `release`; returns the manifest written.
    Manifest Release(int release) {
        WriteFile(game.file(QStringLiteral("system/table.dat")), Table(release));
        BuildUpdateFolder(options, nullptr);
        return Manifest::parse(ReadFile(options.outDir + QStringLiteral("/updates.lst")));
    }
    QString TableKey(const Manifest& manifest) const {
        for (const FileEntry& entry : manifest.files) {
            if (entry.path == QStringLiteral("system\\table.dat"))
                return entry.key();
        }
        return {};
    }
    // The sources (by release) of the table's patches, each checked by rebuilding the table from it.
    QList<int> PatchedFrom(const Manifest& manifest, int current) {
        QList<int> releases;
        for (const PatchEntry& patch : manifest.patchesFor(TableKey(manifest))) {
            const QByteArray bytes = ReadFile(options.outDir + u'/' + patch.path);
            EXPECT_EQ(bytes.size(), patch.size);
            EXPECT_EQ(Sha256::of(bytes).toHex(), patch.sha256);
            for (int r = 1; r < current; ++r) {
                if (Sha256::of(Table(r)).toHex() != patch.sourceSha256)
                    continue;
                releases << r;
                WriteFile(scratch.file(QStringLiteral("source")), Table(r));
                QFile::remove(scratch.file(QStringLiteral("result")));
                ApplyPatch(scratch.file(QStringLiteral("source")), options.outDir + u'/' + patch.path,
                           scratch.file(QStringLiteral("result")), Table(current).size());
                EXPECT_TRUE(ReadFile(scratch.file(QStringLiteral("result"))) == Table(current));
            }
        }
        std::sort(releases.begin(), releases.end());
        return releases;
    }
    // the patches are objects, named by their own SHA-256
    QStringList PatchObjects() const {
        return FilesUnder(QStringLiteral("objects")).filter(QRegularExpression(QStringLiteral("\\.zst$")));
    }
    QStringList FilesUnder(const QString& folder) const {
        QStringList names;
        QDirIterator it(options.outDir + u'/' + folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            names << it.next().mid(options.outDir.size() + 1);
        names.sort();
        return names;
    }

    TempDir game, out, scratch;
    BuildOptions options;
};

TEST_F(PublishPatches, EachReleasePatchesFromTheKeptVersionsAndRotatesThem) {
    EXPECT_TRUE(Release(1).patches.empty()) << "nothing to patch from yet";
    const Manifest second = Release(2);
    EXPECT_EQ(PatchedFrom(second, 2), QList<int>({1}));
    // a patch is a small part of the archive: a few rows changed
    const PatchEntry patch = second.patchesFor(TableKey(second)).at(0);
    for (const FileEntry& entry : second.files) {
        if (entry.key() == TableKey(second)) {
            EXPECT_LT(patch.size, entry.hashes->archiveSize / 5);
        }
    }

    EXPECT_EQ(PatchedFrom(Release(3), 3), QList<int>({1, 2}));
    // two versions kept: the first goes, with its patches
    const Manifest fourth = Release(4);
    EXPECT_EQ(PatchedFrom(fourth, 4), QList<int>({2, 3}));
    EXPECT_EQ(FilesUnder(QStringLiteral("history")).size(), 2);
    EXPECT_EQ(PatchObjects().size(), 2) << PatchObjects().join(u' ').toStdString();

    // an unchanged table keeps its patches; the other file never had any
    const Manifest again = Release(4);
    EXPECT_EQ(PatchedFrom(again, 4), QList<int>({2, 3}));
    EXPECT_EQ(again.patches.size(), 2u);

    // a file no longer published takes its history and patches with it
    QFile::remove(game.file(QStringLiteral("system/table.dat")));
    BuildUpdateFolder(options, nullptr);
    EXPECT_EQ(FilesUnder(QStringLiteral("history")), QStringList());
    EXPECT_EQ(PatchObjects(), QStringList());
}

// check applies every patch to the version it names from the history.
TEST_F(PublishPatches, CheckRebuildsEveryFileFromItsPatches) {
    Release(1);
    Release(2);
    const Manifest third = Release(3);
    const auto problems = [&] {
        const CheckTarget target = OpenCheckTarget(options.outDir);
        return CheckManifest(target.manifestFile, *target.archives).problems;
    };
    EXPECT_EQ(problems(), QStringList());

    const std::vector<PatchEntry> patches = third.patchesFor(TableKey(third));
    ASSERT_EQ(patches.size(), 2u);
    // another patch of the same size in place of the first; the history of the second gone
    const QString first = options.outDir + u'/' + patches[0].path;
    QByteArray bytes = ReadFile(first);
    bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 1);
    WriteFile(first, bytes);
    QFile::remove(options.outDir + QStringLiteral("/history/system/table.dat.7z/") +
                  QString::fromLatin1(patches[1].sourceSha256) + QStringLiteral(".7z"));
    const QStringList found = problems();
    ASSERT_EQ(found.size(), 2) << found.join(u'\n').toStdString();
    EXPECT_TRUE(found[0].contains(QStringLiteral("size and SHA-256"))) << found[0].toStdString();
    EXPECT_TRUE(found[1].contains(QStringLiteral("is not there"))) << found[1].toStdString();
}

TEST_F(PublishPatches, NoHistoryMakesNoPatches) {
    options.patchHistory = 0;
    Release(1);
    EXPECT_TRUE(Release(2).patches.empty());
    EXPECT_EQ(FilesUnder(QStringLiteral("history")), QStringList());
}

} // namespace
} // namespace orvane::publish
