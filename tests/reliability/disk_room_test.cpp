// Room on the game folder's disk: measured before the first byte, and a disk that fills up during the
// pass ends it at the first refused write, keeping what was installed and leaving nothing half-written.
#include "update/pass/disk_room.h"

#include "tests/support/pass_support.h"
#include "tests/support/test_data.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "tests/support/qt_print.h"

#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <sys/statvfs.h>

using namespace orvane;
using namespace orvane::test;

namespace {

constexpr qint64 MiB = 1024 * 1024;

// The estimate alone, on entries that need no server.
struct RoomCase {
    const char* name;
    std::vector<qint64> sizeFields;          // each entry's size field
    std::vector<std::optional<qint64>> file; // its signed file size, when [sizes] gives one
    std::vector<qint64> oldSizes;            // the files on disk now
    qint64 needed;
};

class RoomEstimate : public ::testing::TestWithParam<RoomCase> {};

TEST_P(RoomEstimate, IsThePeakOfWhatIsDownloadedStagedAndKept) {
    const RoomCase& c = GetParam();
    std::vector<FileEntry> entries(c.sizeFields.size());
    std::vector<EntryWork> work;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        entries[i].number = qint64(i) + 1;
        entries[i].path = QStringLiteral("f%1.dat").arg(i);
        entries[i].size = c.sizeFields[i];
        if (c.file[i])
            entries[i].hashes = SignedHashes{c.sizeFields[i], "a", "b", c.file[i]};
        work.push_back(EntryWork{i, &entries[i], std::nullopt, nullptr, entries[i].archivePath()});
    }
    TempDir folder;
    const DiskRoom room = MeasureDiskRoom(work, folder.path(), c.oldSizes);
    EXPECT_EQ(room.needed, c.needed);
    EXPECT_EQ(room.lines.size(), qsizetype(entries.size()));
    EXPECT_GT(room.available, 0);
    EXPECT_FALSE(room.mountPoint.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RoomEstimate,
    ::testing::Values(
        // one archive of 10 MiB holding a file of 30: both are on the disk before the rename
        RoomCase{"SignedFileSize", {10 * MiB}, {30 * MiB}, {0}, 40 * MiB},
        // without [sizes] the file counts as large as its archive
        RoomCase{"ArchiveSizeStandsForTheFile", {10 * MiB}, {std::nullopt}, {0}, 20 * MiB},
        // every archive may be fetched before the first is installed; the second staged file comes
        // after the first replaced a file of the same size, which frees nothing and keeps nothing
        RoomCase{"AllArchivesAheadOfTheFirst",
                 {4 * MiB, 6 * MiB},
                 {8 * MiB, 8 * MiB},
                 {8 * MiB, 8 * MiB},
                 18 * MiB},
        // new files keep their room: the last one staged sits on top of every earlier one
        RoomCase{"NewFilesAddUp", {MiB, MiB, MiB}, {5 * MiB, 5 * MiB, 5 * MiB}, {0, 0, 0}, 16 * MiB},
        // what is fetched ahead is bounded: two archives of 300 MiB are not both waiting
        RoomCase{"AheadIsBounded",
                 {300 * MiB, 300 * MiB, 300 * MiB},
                 {300 * MiB, 300 * MiB, 300 * MiB},
                 {300 * MiB, 300 * MiB, 300 * MiB},
                 (300 + 256 + 300) * MiB}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NoRoomText, NamesNeedMountPointAndAvailable) {
    DiskRoom room;
    room.needed = 3'200'000'000;
    room.available = 1'100'000'000;
    room.mountPoint = QStringLiteral("/games");
    EXPECT_EQ(NoRoomText(room), QStringLiteral("Needs 3.20 GB free on /games, 1.10 GB available"));
}

// A small tmpfs over the game folder; the tests are skipped where mounting is refused.
class SmallDisk : public PassFixture, public ::testing::Test {
public:
    ~SmallDisk() override {
        CloseSession();
        if (mounted_)
            ::umount2(QFile::encodeName(game.path()).constData(), MNT_DETACH);
    }
    QString Mount(const char* options) {
        if (::mount("orvane-test", QFile::encodeName(game.path()).constData(), "tmpfs", 0, options) != 0)
            return QString::fromLocal8Bit(std::strerror(errno));
        mounted_ = true;
        return {};
    }
    // Takes all the disk's room but `leave` bytes.
    void Fill(qint64 leave) {
        struct statvfs info {};
        ASSERT_EQ(::statvfs(QFile::encodeName(game.path()).constData(), &info), 0);
        const qint64 free = qint64(info.f_bavail) * qint64(info.f_frsize);
        WriteFile(Local(QStringLiteral("filler")), QByteArray(std::max<qint64>(free - leave, 0), 'f'));
    }
    QStringList LeftoversBut(const QStringList& expected) const {
        QStringList found = Leftovers(expected + QStringList{QStringLiteral("filler")});
        return found;
    }

private:
    bool mounted_ = false;
};

TEST_F(SmallDisk, TooLittleRoomChangesNothingAndSaysHowMuchIsNeeded) {
    if (const QString refused = Mount("size=4m"); !refused.isEmpty())
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << refused.toStdString() << ")";
    const QStringList names{QStringLiteral("a.dat"), QStringLiteral("b.dat")};
    QStringList entries;
    for (const QString& name : names) {
        WriteFile(Local(name), "old");
        entries << Publish(name, Noise(int(1.5 * MiB), 3), u'n');
    }
    WriteManifest(entries);
    RunLaunchPass();
    RunFullCheck();

    EXPECT_EQ(record.status, QStringLiteral("ERROR: not enough room on the disk"));
    EXPECT_TRUE(record.statusIsError);
    // both archives waiting and the first file staged, then the second staged over the first in place:
    // 4.5 MiB at most, on a 4 MiB disk
    EXPECT_TRUE(record.detail.startsWith(QStringLiteral("Needs 4.7 MB free on ") + game.path().chopped(1)))
        << record.detail.toStdString();
    EXPECT_TRUE(record.detail.endsWith(QStringLiteral("available")));
    EXPECT_EQ(ArchiveRequests(), QStringList()) << "not one byte is downloaded";
    for (const QString& name : names)
        EXPECT_EQ(ReadFile(Local(name)), QByteArray("old"));
    EXPECT_EQ(Leftovers(names), QStringList());
}

TEST_F(SmallDisk, FillingUpEndsThePassAtTheFirstRefusedWrite) {
    if (const QString refused = Mount("size=8m"); !refused.isEmpty())
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << refused.toStdString() << ")";
    config.transfers.maxConnections = 1;
    const QStringList names{QStringLiteral("a.dat"), QStringLiteral("b.dat"), QStringLiteral("c.dat"),
                            QStringLiteral("d.dat")};
    QStringList entries;
    for (int i = 0; i < names.size(); ++i) {
        WriteFile(Local(names[i]), "old");
        entries << Publish(names[i], Noise(600 * 1024, 20 + i), u'n');
    }
    WriteManifest(entries);
    // slow enough that the second archive is still arriving when the first is in place
    UseUpdatesUrl(server.url(QStringLiteral("a/slow/400000/")));
    RunLaunchPass();
    // another program takes the disk's room once the first file is in place, as the second is installed
    bool filled = false;
    QObject::connect(&session(), &UpdateSession::statusChanged, &session(), [&](const QString& text) {
        if (!filled && text == QStringLiteral("b.dat ...")) {
            filled = true;
            Fill(16 * 1024);
        }
    });
    RunFullCheck(60000);

    ASSERT_TRUE(record.result.has_value());
    ASSERT_EQ(record.result->failures.size(), 1) << "one cause, not one per remaining file";
    EXPECT_EQ(record.result->failures.first().name, QStringLiteral("b.dat"));
    EXPECT_TRUE(record.result->failures.first().reason.contains(QStringLiteral("No space left on device")));
    EXPECT_EQ(record.status, QStringLiteral("ERROR: b.dat could not be updated"));
    EXPECT_TRUE(record.detail.startsWith(QStringLiteral("The disk is full: ")))
        << record.detail.toStdString();
    EXPECT_EQ(ReadFile(Local(QStringLiteral("a.dat"))), Noise(600 * 1024, 20)) << "the installed file stays";
    for (const QString& name : names.mid(1))
        EXPECT_EQ(ReadFile(Local(name)), QByteArray("old"));
    const QStringList archives = ArchiveRequests();
    EXPECT_FALSE(archives.contains(QStringLiteral("/a/slow/400000/d.dat.7z")))
        << "nothing is asked for after the disk is full: " << archives.join(u' ').toStdString();
    // nothing staged or renamed half-way; partial downloads wait to be continued
    QStringList leftovers = LeftoversBut(names);
    leftovers.removeIf([](const QString& name) { return name.endsWith(QStringLiteral(".utmp")); });
    EXPECT_EQ(leftovers, QStringList());

    // room again: the next check finishes the rest
    QFile::remove(Local(QStringLiteral("filler")));
    RunFullCheck(60000);
    EXPECT_EQ(record.status, QStringLiteral("All the files have been updated"));
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ(ReadFile(Local(names[i])), Noise(600 * 1024, 20 + i));
}

} // namespace
