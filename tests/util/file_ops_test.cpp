// The file operations that each system gives in its own way (util/file_ops.h), on POSIX and on Windows.
#include "util/errors.h"
#include "util/file_ops.h"
#include "util/unique_fd.h"

#include "tests/support/qt_print.h"
#include "tests/support/testutil.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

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
