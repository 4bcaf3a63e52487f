#include "runfile.h"

#include "errors.h"
#include "testutil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

using namespace orvane;
using orvane::test::Exists;
using orvane::test::ReadFile;
using orvane::test::TempDir;
using orvane::test::WriteFile;

namespace {

class RunFileTest : public ::testing::Test {
protected:
    void TearDown() override { QDir::setCurrent(saved_); }
    QString saved_ = QDir::currentPath();
};

bool WaitFor(const QString& path) {
    QElapsedTimer timer;
    timer.start();
    while (!Exists(path) && timer.elapsed() < 10000)
        QThread::msleep(20);
    return Exists(path);
}

TEST_F(RunFileTest, StartsFromItsOwnFolderWithoutAShell) {
    TempDir dir;
    // a name with blanks and shell metacharacters is just a name
    const QString program = dir.file("my dir;$(x)/run me&.sh");
    WriteFile(program, "#!/bin/sh\npwd > started.txt\n");
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    RunFile(program);
    EXPECT_EQ(QDir::currentPath() + "/", dir.file("my dir;$(x)/"));
    ASSERT_TRUE(WaitFor(dir.file("my dir;$(x)/started.txt")));
    QThread::msleep(50);
    EXPECT_EQ(ReadFile(dir.file("my dir;$(x)/started.txt")).trimmed(), dir.file("my dir;$(x)").toUtf8());
}

TEST_F(RunFileTest, MissingFolderRaisesAndStartsNothing) {
    TempDir dir;
    EXPECT_THROW(RunFile(dir.file("none\\l2.exe")), IoError);
    EXPECT_EQ(QDir::currentPath(), saved_);
}

TEST_F(RunFileTest, MissingFileInExistingFolderIsNotReported) {
    TempDir dir;
    EXPECT_NO_THROW(RunFile(dir.file("missing-program")));
    EXPECT_EQ(QDir::currentPath() + "/", dir.path());
}

} // namespace
