// The launcher on a game folder that cannot take what it is asked to write: a full disk, a folder or
// file that is read-only, a file held by a running program, a settings file it may not change. Every
// refused update keeps the old file whole and says so; the next pass repairs once the cause is gone.
#include "launcher/settings.h"
#include "tests/support/archives.h"
#include "tests/support/pass_support.h"
#include "tests/support/test_data.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include "tests/support/qt_print.h"

#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <sys/statvfs.h>

using namespace orvane;
using namespace orvane::test;

namespace {

const QString Big = QStringLiteral("big.dat");
const QByteArray OldContent = Noise(200 * 1024, 7);

// Mounts a small tmpfs over the fixture's game folder; the test is skipped where mounting is refused.
class SmallDisk : public PassFixture {
public:
    // Returns an empty text on success, else why the mount was refused.
    QString MountGameFolder(const QString& options) {
        const QByteArray where = QFile::encodeName(game.path());
        if (::mount("orvane-test", where.constData(), "tmpfs", 0, options.toLatin1().constData()) != 0)
            return QString::fromLocal8Bit(std::strerror(errno));
        mounted_ = true;
        return {};
    }
    void Remount(const QString& options) {
        const QByteArray where = QFile::encodeName(game.path());
        ASSERT_EQ(
            ::mount("orvane-test", where.constData(), "tmpfs", MS_REMOUNT, options.toLatin1().constData()), 0)
            << std::strerror(errno);
    }
    ~SmallDisk() override {
        CloseSession();
        if (mounted_)
            ::umount2(QFile::encodeName(game.path()).constData(), MNT_DETACH);
    }

    // The manifest arrives through a launch pass with no start-up entries; the full check then handles
    // `entry`.
    void PrepareFullCheck(const QString& entry) {
        WriteManifest({entry});
        RunLaunchPass();
        ASSERT_TRUE(Exists(Local(QStringLiteral("updates.lst"))));
    }

private:
    bool mounted_ = false;
};

struct DiskCase {
    const char* name;
    const char* mountOptions;
    QByteArray (*newContent)();
    // Takes away what the update needs after the manifest has arrived (nothing by default).
    void (*exhaust)(const QString& gameFolder);
    const char* repairOptions; // remount options that remove the cause
    const char* status;        // the status line of the refused pass
};

void UseUpAllButOneInode(const QString& folder) {
    struct statvfs info {};
    for (int i = 0; ::statvfs(QFile::encodeName(folder).constData(), &info) == 0 && info.f_ffree > 1; ++i)
        WriteFile(folder + QStringLiteral("filler%1").arg(i), QByteArray());
}

class DiskFull : public SmallDisk, public ::testing::TestWithParam<DiskCase> {};

TEST_P(DiskFull, KeepsTheOldFileSaysSoAndTheNextPassRepairs) {
    const DiskCase& c = GetParam();
    const QString refused = MountGameFolder(QString::fromLatin1(c.mountOptions));
    if (!refused.isEmpty())
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << refused.toStdString() << ")";
    WriteFile(Local(Big), OldContent);
    const QByteArray content = c.newContent();
    PrepareFullCheck(Publish(Big, content, u'n'));
    if (c.exhaust != nullptr)
        c.exhaust(game.path());

    RunFullCheck();
    EXPECT_EQ(ReadFile(Local(Big)), OldContent);
    EXPECT_EQ(record.status, QString::fromUtf8(c.status));
    QStringList leftovers = Leftovers({Big});
    leftovers.removeIf([](const QString& name) { return name.startsWith(QStringLiteral("filler")); });
    EXPECT_EQ(leftovers, QStringList()) << "nothing half-written stays";

    Remount(QString::fromLatin1(c.repairOptions));
    RunFullCheck();
    EXPECT_EQ(Crc(ReadFile(Local(Big))), Crc(content));
    EXPECT_EQ(record.status, QStringLiteral("All the files have been updated"));
    leftovers = Leftovers({Big});
    leftovers.removeIf([](const QString& name) { return name.startsWith(QStringLiteral("filler")); });
    EXPECT_EQ(leftovers, QStringList());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DiskFull,
    ::testing::Values(
        // the archive itself does not fit: known before the first byte
        DiskCase{"DownloadFillsTheDisk", "size=2m", [] { return Noise(3 * 1024 * 1024, 9); }, nullptr,
                 "size=16m", "ERROR: not enough room on the disk"},
        // a small archive of a file larger than the free space, its size in the list
        DiskCase{"ItemLargerThanFreeSpace", "size=2m", [] { return QByteArray(6 * 1024 * 1024, 'z'); },
                 nullptr, "size=16m", "ERROR: not enough room on the disk"},
        // no file can be created for the unpacked item
        DiskCase{"NoInodeLeftForTheUnpackedFile", "size=2m,nr_inodes=64", [] { return QByteArray("new"); },
                 &UseUpAllButOneInode, "nr_inodes=4096", "ERROR: big.dat could not be updated"},
        // nothing can be written at all
        DiskCase{"ReadOnlyFolder", "size=2m", [] { return QByteArray("new"); },
                 [](const QString& folder) {
                     ::mount("orvane-test", QFile::encodeName(folder).constData(), "tmpfs",
                             MS_REMOUNT | MS_RDONLY, nullptr);
                 },
                 "size=2m", "ERROR: big.dat could not be updated"}),
    [](const auto& info) { return std::string(info.param.name); });

class TargetFile : public PassFixture, public ::testing::Test {};

// A file without write permission is replaced all the same: the folder decides, as for any program
// that saves by replacing, and the game must not keep an old file because of its mode.
TEST_F(TargetFile, WithoutWriteBitsIsReplaced) {
    WriteFile(Local(QStringLiteral("l2.ini")), "old");
    ASSERT_TRUE(QFile::setPermissions(Local(QStringLiteral("l2.ini")), QFileDevice::ReadOwner));
    WriteManifest({Publish(QStringLiteral("l2.ini"), "new")});
    RunLaunchPass();
    EXPECT_EQ(ReadFile(Local(QStringLiteral("l2.ini"))), QByteArray("new"));
    EXPECT_EQ(record.status, QString());
}

// The running game's own executable, open in another process: replaced by a rename, so the running
// program keeps its old image and goes on, and the next start uses the new file.
TEST_F(TargetFile, HeldByARunningProgramIsReplaced) {
    QDir().mkpath(Local(QStringLiteral("system")));
    const QString exe = Local(QStringLiteral("system/l2.exe"));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), exe));
    QProcess running;
    running.start(exe, {QStringLiteral("30")});
    ASSERT_TRUE(running.waitForStarted(10000));
    QFile held(exe);
    ASSERT_TRUE(held.open(QIODevice::ReadOnly));

    const QByteArray content = Noise(5000);
    WriteManifest({Publish(QStringLiteral("system\\l2.exe"), content)});
    RunLaunchPass();
    EXPECT_EQ(ReadFile(exe), content);
    EXPECT_EQ(record.status, QString());
    EXPECT_EQ(running.state(), QProcess::Running);
    EXPECT_EQ(held.read(4), QByteArray("\x7f"
                                       "ELF")); // the open file is the old one
    running.kill();
    running.waitForFinished(5000);
}

// updater.ini that the launcher may not change: it still starts with the settings in the file, makes
// the desktop entry, and leaves the file (and its LinkName key) as it was.
struct SettingsCase {
    const char* name;
    bool bindReadOnly; // else: the file's write permission bits are cleared
};

class ReadOnlySettings : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(ReadOnlySettings, LauncherStartsAndLeavesTheFileAlone) {
    TempDir game;
    TempDir home;
    QDir().mkpath(home.file(QStringLiteral("Desktop")));
    const QString ini = game.file(QStringLiteral("updater.ini"));
    const QByteArray text = "[main]\nUpdatesUrl=http://u.test/\nLinkName=Orvane Game\n";
    WriteFile(ini, text);
    const QByteArray where = QFile::encodeName(ini);
    if (GetParam().bindReadOnly) {
        if (::mount(where.constData(), where.constData(), nullptr, MS_BIND, nullptr) != 0)
            GTEST_SKIP() << "cannot bind-mount here (" << std::strerror(errno) << ")";
        ::mount(nullptr, where.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr);
    } else {
        ASSERT_TRUE(QFile::setPermissions(ini, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    }

    LauncherPaths paths;
    paths.exePath = game.file(QStringLiteral("orvane"));
    paths.home = home.path().chopped(1);
    paths.configHome = home.file(QStringLiteral(".config"));
    LauncherSetup setup;
    EXPECT_NO_THROW(setup = SetUpLauncher(paths));
    if (GetParam().bindReadOnly)
        ::umount2(where.constData(), MNT_DETACH);

    EXPECT_EQ(setup.settings.updatesUrl, QStringLiteral("http://u.test/"));
    EXPECT_TRUE(Exists(home.file(QStringLiteral("Desktop/Orvane Game.desktop"))));
    EXPECT_EQ(ReadFile(ini), text);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadOnlySettings,
                         ::testing::Values(SettingsCase{"NoWriteBits", false},
                                           SettingsCase{"ReadOnlyMount", true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
