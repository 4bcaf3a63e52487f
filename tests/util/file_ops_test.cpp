// The file operations that each system gives in its own way (util/file_ops.h), on POSIX and on Windows.
#include "util/errors.h"
#include "util/file_ops.h"
#include "util/held_folder.h"
#include "util/unique_fd.h"

#include "tests/support/qt_print.h"
#include "tests/support/testutil.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <map>

using namespace orvane;
using orvane::test::ReadFile;
using orvane::test::TempDir;
using orvane::test::WriteFile;

// Each way of opening, on what it takes and on what it refuses.
TEST(FileOpsTest, OpenNoFollowByPurpose) {
    TempDir dir;
    const QString file = dir.file("game.dat");
    const QString missing = dir.file("missing.dat");
    WriteFile(file, "0123456789");
    ASSERT_TRUE(QDir().mkpath(dir.file("folder")));

    {
        const UniqueFd fd = OpenNoFollow(file, OpenFor::Read);
        EXPECT_EQ(ReadAll(fd.get(), file), "0123456789");
    }
    {
        // written where it is: the rest of the file stays
        const UniqueFd fd = OpenNoFollow(file, OpenFor::Write);
        WriteAll(fd.get(), QByteArray("ab"), file);
    }
    EXPECT_EQ(ReadFile(file), "ab23456789");
    {
        const UniqueFd fd = OpenNoFollow(missing, OpenFor::CreateNew, 0600);
        WriteAll(fd.get(), QByteArray("new"), missing);
    }
    EXPECT_EQ(ReadFile(missing), "new");

    struct Refusal {
        const char* name;
        QString path;
        OpenFor how;
    };
    const Refusal refusals[] = {
        {"missing file read", dir.file("none.dat"), OpenFor::Read},
        {"missing file written", dir.file("none.dat"), OpenFor::Write},
        {"existing file created", file, OpenFor::CreateNew},
        {"folder read", dir.file("folder"), OpenFor::Read},
        {"folder written", dir.file("folder"), OpenFor::Write},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        EXPECT_THROW(OpenNoFollow(r.path, r.how), IoError);
    }
    EXPECT_EQ(ReadFile(file), "ab23456789");
    EXPECT_FALSE(QFile::exists(dir.file("none.dat")));
}

// A link at the name is seen as one and never opened through, where the system makes links here.
TEST(FileOpsTest, LinksAreSeenAndRefused) {
    TempDir dir;
    const QString target = dir.file("target.dat");
    WriteFile(target, "target");
    const QString link = dir.file("link.dat");
#ifdef Q_OS_WIN
    GTEST_SKIP() << "QFile::link makes shell links here; the Windows tests plant symbolic links";
#endif
    ASSERT_TRUE(QFile::link(target, link));
    EXPECT_EQ(KindAt(link), NameKind::Link);
    for (const OpenFor how : {OpenFor::Read, OpenFor::Write, OpenFor::CreateNew})
        EXPECT_THROW(OpenNoFollow(link, how), IoError);
    EXPECT_EQ(ReadFile(target), "target");
}

TEST(FileOpsTest, KindOfWhatIsThere) {
    TempDir dir;
    WriteFile(dir.file("a.dat"), "a");
    ASSERT_TRUE(QDir().mkpath(dir.file("sub")));
    EXPECT_EQ(KindAt(dir.file("a.dat")), NameKind::File);
    EXPECT_EQ(KindAt(dir.file("sub")), NameKind::Folder);
    EXPECT_EQ(KindAt(dir.file("none")), NameKind::Missing);
    // below a file or a missing folder nothing is there either
    EXPECT_EQ(KindAt(dir.file("none/a.dat")), NameKind::Missing);
    EXPECT_EQ(KindAt(dir.file("a.dat/b")), NameKind::Missing);
}

// Positional reads leave the file position alone and end with 0 past the end.
TEST(FileOpsTest, ReadsAtOffsets) {
    TempDir dir;
    const QString file = dir.file("blocks.dat");
    WriteFile(file, "0123456789");
    const UniqueFd fd = OpenNoFollow(file, OpenFor::Read);
    char buffer[4] = {};
    ASSERT_EQ(ReadSomeAt(fd.get(), buffer, sizeof buffer, 6, file), 4u);
    EXPECT_EQ(QByteArray(buffer, 4), "6789");
    ASSERT_EQ(ReadSomeAt(fd.get(), buffer, sizeof buffer, 8, file), 2u);
    EXPECT_EQ(QByteArray(buffer, 2), "89");
    EXPECT_EQ(ReadSomeAt(fd.get(), buffer, sizeof buffer, 10, file), 0u);
    EXPECT_EQ(ReadSomeAt(fd.get(), buffer, sizeof buffer, 1000, file), 0u);
    // the sequential position is where it was
    EXPECT_EQ(ReadAll(fd.get(), file), "0123456789");
}

TEST(FileOpsTest, FreeBytes) {
    TempDir dir;
    EXPECT_GT(FreeBytes(dir.path()), 0);
    EXPECT_THROW(FreeBytes(dir.file("none/deeper")), IoError);
}

// The open(2)-like layer: what each choice of bits opens, and the errno of each refusal, which the
// engine's callers read to word their messages.
TEST(FileOpsTest, OpenRawByBits) {
    TempDir dir;
    const QString file = dir.file("game.dat");
    WriteFile(file, "0123456789");
    ASSERT_TRUE(QDir().mkpath(dir.file("folder")));
    {
        const UniqueFd fd = OpenRaw(file, kOpenRead | kOpenNoFollow | kOpenNoBlock);
        ASSERT_TRUE(fd.valid());
        EXPECT_EQ(ReadAll(fd.get(), file), "0123456789");
    }
    {
        // written where it is, not truncated; the length is where the end is
        const UniqueFd fd = OpenRaw(file, kOpenWrite | kOpenNoFollow);
        ASSERT_TRUE(fd.valid());
        EXPECT_EQ(SeekToEnd(fd.get()), 10);
        WriteAll(fd.get(), QByteArray("ab"), file);
    }
    EXPECT_EQ(ReadFile(file), "0123456789ab");
    {
        // a new file grows to the room it reserves
        const QString fresh = dir.file("fresh.dat");
        const UniqueFd fd = OpenRaw(fresh, kOpenReadWrite | kOpenCreateNew | kOpenNoFollow, 0644);
        ASSERT_TRUE(fd.valid());
        EXPECT_EQ(ReserveBytes(fd.get(), 4096), 0);
        FileStatus status;
        ASSERT_TRUE(StatusOf(fd.get(), status));
        EXPECT_EQ(status.kind, NameKind::File);
        EXPECT_EQ(status.size, 4096);
    }

    struct Refusal {
        const char* name;
        QString path;
        unsigned bits;
        int error;
    };
    const Refusal refusals[] = {
        {"missing file read", dir.file("none.dat"), kOpenRead, ENOENT},
        {"missing folder on the way", dir.file("none/a.dat"), kOpenRead, ENOENT},
        {"existing file created", file, kOpenWrite | kOpenCreateNew, EEXIST},
        {"existing folder created", dir.file("folder"), kOpenReadWrite | kOpenCreateNew, EEXIST},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        errno = 0;
        EXPECT_FALSE(OpenRaw(r.path, r.bits).valid());
        EXPECT_EQ(errno, r.error);
    }
    EXPECT_EQ(ReadFile(file), "0123456789ab");
}

// What is at a name, the name's removal and a folder's creation, with the errno each refusal leaves.
TEST(FileOpsTest, StatusRemovalAndFolders) {
    TempDir dir;
    WriteFile(dir.file("a.dat"), "abc");
    ASSERT_TRUE(QDir().mkpath(dir.file("sub")));

    FileStatus status;
    ASSERT_TRUE(StatusAt(dir.file("a.dat"), status));
    EXPECT_EQ(status.kind, NameKind::File);
    EXPECT_EQ(status.size, 3);
    ASSERT_TRUE(StatusAt(dir.file("sub"), status));
    EXPECT_EQ(status.kind, NameKind::Folder);
    errno = 0;
    EXPECT_FALSE(StatusAt(dir.file("none"), status));
    EXPECT_EQ(errno, ENOENT);

    errno = 0;
    EXPECT_FALSE(MakeFolderRaw(dir.file("sub")));
    EXPECT_EQ(errno, EEXIST);
    ASSERT_TRUE(MakeFolderRaw(dir.file("new")));
    ASSERT_TRUE(StatusAt(dir.file("new"), status));
    EXPECT_EQ(status.kind, NameKind::Folder);

    EXPECT_TRUE(RemoveRaw(dir.file("a.dat")));
    EXPECT_FALSE(QFile::exists(dir.file("a.dat")));
    errno = 0;
    EXPECT_FALSE(RemoveRaw(dir.file("a.dat")));
    EXPECT_EQ(errno, ENOENT);
}

// A folder's names, spelled as the system keeps them (outside ASCII too); a folder that is not there
// cannot be listed.
TEST(FileOpsTest, ListsFolders) {
    TempDir dir;
    const QString russian = QStringLiteral("\u0434\u0430\u043d\u043d\u044b\u0435.dat");
    WriteFile(dir.file("a.dat"), "a");
    WriteFile(dir.file(russian), "b");
    ASSERT_TRUE(QDir().mkpath(dir.file("Sub")));
    std::map<QString, bool> listed;
    EXPECT_TRUE(ListFolder(dir.path(), [&listed](const QString& name, bool link) { listed[name] = link; }));
    const std::map<QString, bool> expected = {{"Sub", false}, {"a.dat", false}, {russian, false}};
    EXPECT_EQ(listed, expected);
    EXPECT_FALSE(ListFolder(dir.file("none"), [](const QString&, bool) { ADD_FAILURE(); }));
}

// A path walked one folder at a time: a file there is read and removed; what is missing or no folder
// on the way stops the walk with its errno.
TEST(FileOpsTest, HeldFolderWalk) {
    TempDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.file("data/maps")));
    WriteFile(dir.file("data/maps/old.map"), "old");
    WriteFile(dir.file("data/file.dat"), "f");

    {
        HeldFolder folder(dir.path());
        ASSERT_TRUE(folder.enter("data"));
        ASSERT_TRUE(folder.enter("maps"));
        {
            const UniqueFd file = folder.openToRead("old.map");
            ASSERT_TRUE(file.valid());
            EXPECT_EQ(ReadAll(file.get(), "old.map"), "old");
        }
        EXPECT_TRUE(folder.remove("old.map"));
        errno = 0;
        EXPECT_FALSE(folder.openToRead("old.map").valid());
        EXPECT_EQ(errno, ENOENT);
        EXPECT_FALSE(folder.remove("old.map"));
    }
    EXPECT_FALSE(QFile::exists(dir.file("data/maps/old.map")));
    EXPECT_TRUE(QFile::exists(dir.file("data/file.dat")));

    HeldFolder folder(dir.path());
    errno = 0;
    EXPECT_FALSE(folder.enter("none"));
    EXPECT_EQ(errno, ENOENT);
    ASSERT_TRUE(folder.enter("data"));
    // a file is no folder to go into, and not taken for a missing one
    errno = 0;
    EXPECT_FALSE(folder.enter("file.dat"));
    EXPECT_NE(errno, ENOENT);
    EXPECT_THROW(HeldFolder(dir.file("none")), IoError);
}

// Links at a name: seen as links, refused by the no-follow opens and walks, flagged by the listing.
TEST(FileOpsTest, RawCallsRefuseLinks) {
    TempDir dir;
    WriteFile(dir.file("target.dat"), "target");
    ASSERT_TRUE(QDir().mkpath(dir.file("real")));
#ifdef Q_OS_WIN
    GTEST_SKIP() << "QFile::link makes shell links here; the Windows tests plant symbolic links";
#endif
    ASSERT_TRUE(QFile::link(dir.file("target.dat"), dir.file("link.dat")));
    ASSERT_TRUE(QFile::link(dir.file("real"), dir.file("linked")));
    FileStatus status;
    ASSERT_TRUE(StatusAt(dir.file("link.dat"), status));
    EXPECT_EQ(status.kind, NameKind::Link);
    errno = 0;
    EXPECT_FALSE(OpenRaw(dir.file("link.dat"), kOpenRead | kOpenNoFollow).valid());
    EXPECT_EQ(errno, ELOOP);
    // without the bit the link is followed, as open(2) does
    EXPECT_TRUE(OpenRaw(dir.file("link.dat"), kOpenRead).valid());

    std::map<QString, bool> listed;
    ASSERT_TRUE(ListFolder(dir.path(), [&listed](const QString& name, bool link) { listed[name] = link; }));
    EXPECT_TRUE(listed.at("link.dat"));
    EXPECT_TRUE(listed.at("linked"));
    EXPECT_FALSE(listed.at("target.dat"));

    HeldFolder folder(dir.path());
    EXPECT_FALSE(folder.openToRead("link.dat").valid());
    EXPECT_EQ(errno, ELOOP);
    errno = 0;
    EXPECT_FALSE(folder.enter("linked"));
    EXPECT_NE(errno, ENOENT);
    EXPECT_TRUE(folder.enter("real"));
}
