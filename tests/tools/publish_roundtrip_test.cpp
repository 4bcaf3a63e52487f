// A game folder published by the operator's tool and served over HTTP is brought byte-identical by
// the launcher's passes.

#include "tests/support/http_server.h"
#include "tests/support/pass_support.h"
#include "tests/support/test_data.h"
#include "tests/support/testutil.h"
#include "update/manifest/manifest.h"
#include "update/manifest/object_path.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include "tests/support/qt_print.h"

#include <functional>
#include <memory>

namespace {

using namespace orvane;
using namespace orvane::test;

// Every file below `root`, as "/"-separated relative paths, sorted.
QStringList FilesBelow(const QString& root) {
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(root).relativeFilePath(it.next()));
    files.sort();
    return files;
}

// The published files whose content at the player's differs (or is missing).
QStringList Differing(const QString& published, const QString& player, const QStringList& files) {
    QStringList differing;
    for (const QString& file : files) {
        if (!Exists(player + file) || ReadFile(player + file) != ReadFile(published + file))
            differing.append(file);
    }
    return differing;
}

// `game` is the operator's folder; the fixture's own folder is the player's.
class PublishRoundTrip : public ::testing::Test, public PassFixture {
protected:
    void SetUp() override {
        // the version being published
        WriteFile(source.file("system/l2.exe"), "client, build 2");
        WriteFile(source.file("system/engine.dll"), Noise(3 << 20, 1));
        WriteFile(source.file("system/l2.ini"), "[Engine]\r\nVersion=2\r\n");
        WriteFile(source.file("maps/17_22.unr"), Noise(1 << 20, 2));
        WriteFile(source.file("textures/Mon Ster.utx"), Noise(70000, 3));
        WriteFile(source.file(QStringLiteral("music/thème.ogg")), Noise(5000, 4));
        WriteFile(source.file("logs/today.log"), "operator's own log");

        // the player's older copy: some files equal, some older, some missing, one of the player's own
        WriteFile(player.file("system/l2.exe"), "client, build 1");
        WriteFile(player.file("system/l2.ini"), "[Engine]\r\nVersion=2\r\n");
        WriteFile(player.file("maps/17_22.unr"), Noise(1 << 20, 99));
        WriteFile(player.file("textures/Mon Ster.utx"), Noise(70000, 3));
        WriteFile(player.file("screenshots/shot001.bmp"), "the player's own");

        WriteFile(config.hostsFile, "127.0.0.1 localhost\n");
    }

    void Publish() {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(ORVANE_BIN_DIR "/orvane-publish"),
                      {QStringLiteral("build"), source.path(), served.path(), QStringLiteral("--startup"),
                       QStringLiteral("system/*"), QStringLiteral("--exclude"), QStringLiteral("logs"),
                       QStringLiteral("--level"), QStringLiteral("1")});
        ASSERT_TRUE(process.waitForFinished(120000));
        ASSERT_EQ(process.exitCode(), 0) << process.readAll().toStdString();
    }

    QStringList PublishedFiles() const {
        QStringList files = FilesBelow(source.path());
        files.removeAll(QStringLiteral("logs/today.log"));
        return files;
    }

    // The requests a launcher that reads objects makes for these files' archives: their objects, as the
    // served manifest names them.
    QStringList ArchiveRequestsFor(const QStringList& files) const {
        const Manifest served =
            Manifest::parse(ReadFile(PassFixture::served.file(QStringLiteral("updates.lst"))));
        QStringList requests;
        for (const QString& file : files) {
            for (const FileEntry& entry : served.files) {
                if (entry.archivePath() == file + QStringLiteral(".7z"))
                    requests << u'/' + ArchiveSourcePath(served.release, entry);
            }
        }
        return requests;
    }

    void RunLaunchPass() { EXPECT_TRUE(PassFixture::RunLaunchPass(60000).failures.isEmpty()); }
    void RunFullCheck() { EXPECT_TRUE(PassFixture::RunFullCheck(60000).failures.isEmpty()); }

    TempDir source;
    const TempDir& player = PassFixture::game;
};

TEST_F(PublishRoundTrip, LaunchPassTakesTheStartupFilesAndAFullCheckTheRest) {
    Publish();
    RunLaunchPass();
    EXPECT_EQ(record.status, QString());
    EXPECT_EQ(Differing(source.path(), player.path(), PublishedFiles()),
              QStringList({"maps/17_22.unr", "music/thème.ogg"}))
        << "only the start-up files are checked at launch";
    EXPECT_EQ(ArchiveRequests(), ArchiveRequestsFor({"system/engine.dll", "system/l2.exe"}));

    RunFullCheck();
    EXPECT_EQ(Differing(source.path(), player.path(), PublishedFiles()), QStringList());
    EXPECT_EQ(record.status, QStringLiteral("All the files have been updated"));
    EXPECT_EQ(ReadFile(config.hostsFile), QByteArray("127.0.0.1 localhost\n"))
        << "published without --modify-hosts";
    EXPECT_EQ(ReadFile(player.file("screenshots/shot001.bmp")), QByteArray("the player's own"));
    EXPECT_FALSE(Exists(player.file("logs/today.log")));
    QStringList left = FilesBelow(player.path());
    left.removeAll(QStringLiteral("updates.lst"));
    left.removeAll(QStringLiteral("screenshots/shot001.bmp"));
    left.removeAll(QStringLiteral("etc/hosts"));
    EXPECT_EQ(left, PublishedFiles()) << "no temporary or staging file is left";
}

TEST_F(PublishRoundTrip, AnIncrementalRebuildDeliversOnlyWhatChanged) {
    Publish();
    RunLaunchPass();
    RunFullCheck();
    ASSERT_EQ(Differing(source.path(), player.path(), PublishedFiles()), QStringList());
    const qsizetype before = ArchiveRequests().size();

    // same size, other bytes: the CRC-32 alone tells the change
    QByteArray map = ReadFile(source.file("maps/17_22.unr"));
    map[12345] = char(map[12345] ^ 0x5a);
    WriteFile(source.file("maps/17_22.unr"), map);
    WriteFile(source.file("system/l2.exe"), "client, build 3");
    WriteFile(source.file("system/new.dll"), Noise(20000, 5));
    QFile::remove(source.file("music/thème.ogg"));
    Publish();

    // the changed files come as patches from the versions the player has, the new one as its archive;
    // a patch is an object named by its hash, so the manifest tells whose it is
    const Manifest published = Manifest::parse(ReadFile(served.file(QStringLiteral("updates.lst"))));
    const auto patchRequests = [&] {
        QStringList asked;
        for (const QString& request : server.requests()) {
            for (const PatchEntry& patch : published.patches) {
                if (request == u'/' + patch.path)
                    asked << QStringLiteral("patches/") +
                                 published.files.at(std::size_t(patch.entryKey.mid(1).toLongLong() - 1))
                                     .archivePath()
                                     .chopped(3);
            }
        }
        return asked;
    };
    CloseSession();
    RunLaunchPass();
    EXPECT_EQ(ArchiveRequests().mid(before), ArchiveRequestsFor({"system/new.dll"}));
    EXPECT_EQ(patchRequests(), QStringList({"patches/system/l2.exe"}));
    RunFullCheck();
    EXPECT_EQ(Differing(source.path(), player.path(), PublishedFiles()), QStringList());
    EXPECT_EQ(ArchiveRequests().mid(before), ArchiveRequestsFor({"system/new.dll"}));
    EXPECT_EQ(patchRequests(), QStringList({"patches/system/l2.exe", "patches/maps/17_22.unr"}));
    EXPECT_FALSE(Exists(player.file(QStringLiteral("music/thème.ogg"))))
        << "a file dropped from the release goes while it is as published";
}

// A file dropped from the release is deleted where the player has it as it was published, and kept
// where the player changed it; later releases keep listing it for players who skipped one.
TEST_F(PublishRoundTrip, FilesDroppedFromTheReleaseGoOnlyWhereThePlayerLeftThemAsPublished) {
    Publish();
    RunLaunchPass();
    RunFullCheck();
    WriteFile(player.file("system/l2.ini"), "[Engine]\r\nVersion=2\r\nWindowed=1\r\n");
    const QByteArray engine = ReadFile(source.file("system/engine.dll"));
    for (const char* dropped : {"system/l2.ini", "system/engine.dll", "music/thème.ogg"})
        QFile::remove(source.file(QString::fromUtf8(dropped)));
    Publish();
    const QByteArray manifest = ReadFile(served.file(QStringLiteral("updates.lst")));
    EXPECT_TRUE(manifest.contains(
        QStringLiteral(
            "[removed]\r\nR1=music\\thème.ogg|%1\r\nR2=system\\engine.dll|%2\r\nR3=system\\l2.ini|%3\r\n")
            .arg(Crc(Noise(5000, 4)), Crc(engine), Crc("[Engine]\r\nVersion=2\r\n"))
            .toUtf8()))
        << manifest.toStdString();

    CloseSession();
    RunLaunchPass();
    EXPECT_FALSE(Exists(player.file("system/engine.dll")));
    EXPECT_FALSE(Exists(player.file(QStringLiteral("music/thème.ogg"))));
    EXPECT_EQ(ReadFile(player.file("system/l2.ini")), QByteArray("[Engine]\r\nVersion=2\r\nWindowed=1\r\n"))
        << "the player's change stays";

    // the next release still lists them; one published again leaves the list
    WriteFile(source.file("system/engine.dll"), engine);
    Publish();
    const QByteArray next = ReadFile(served.file(QStringLiteral("updates.lst")));
    EXPECT_TRUE(next.contains("R1=music\\th")) << next.toStdString();
    EXPECT_TRUE(next.contains("R2=system\\l2.ini|")) << next.toStdString();
    EXPECT_FALSE(next.contains("R3=")) << next.toStdString();
    EXPECT_FALSE(next.contains("engine.dll|" + Crc(engine).toUtf8() + "\r\n")) << next.toStdString();
}

} // namespace
