// The desktop shortcut as a shell link, read back through the shell's own interface (Windows build).
#include "launcher/shell_link.h"

#include "util/errors.h"

#include "tests/support/qt_print.h"
#include "tests/support/testutil.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace orvane;
using orvane::test::TempDir;
using orvane::test::WriteFile;

namespace {

void ExpectSameLink(const ShellLink& read, const ShellLink& written) {
    EXPECT_EQ(QDir::fromNativeSeparators(read.target), QDir::fromNativeSeparators(written.target));
    EXPECT_EQ(QDir::fromNativeSeparators(read.workingDirectory),
              QDir::fromNativeSeparators(written.workingDirectory));
    EXPECT_EQ(read.description, written.description);
    EXPECT_EQ(QDir::fromNativeSeparators(read.iconPath), QDir::fromNativeSeparators(written.iconPath));
    EXPECT_EQ(read.iconIndex, written.iconIndex);
}

} // namespace

// A link saved and loaded again keeps every field, also with names outside the ANSI code page, and a
// second save replaces the first.
TEST(ShellLinkTest, SavedAndReadBack) {
    TempDir dir;
    const QString game = dir.file(QStringLiteral("Игра L2"));
    ASSERT_TRUE(QDir().mkpath(game));
    WriteFile(game + QStringLiteral("/orvane.exe"), "MZ");
    const QString path = dir.file(QStringLiteral("Orvane L2 — сервер.lnk"));
    const ShellLink first{game + QStringLiteral("/orvane.exe"), game, QStringLiteral("Orvane L2"),
                          game + QStringLiteral("/orvane.exe"), 0};
    WriteShellLink(path, first);
    ExpectSameLink(ReadShellLink(path), first);

    ShellLink second = first;
    second.description = QStringLiteral("Другой сервер");
    second.iconIndex = 1;
    WriteShellLink(path, second);
    ExpectSameLink(ReadShellLink(path), second);
}

TEST(ShellLinkTest, UnreadableLinkRaises) {
    TempDir dir;
    const QString path = dir.file(QStringLiteral("broken.lnk"));
    WriteFile(path, "not a shell link");
    EXPECT_THROW(ReadShellLink(path), Error);
    EXPECT_THROW(ReadShellLink(dir.file(QStringLiteral("missing.lnk"))), Error);
}

// The desktop is the known folder of this user, which the test prefix keeps inside itself.
TEST(ShellLinkTest, DesktopIsAFolder) {
    const QString desktop = DesktopFolder();
    EXPECT_TRUE(QFileInfo(desktop).isDir()) << desktop.toStdString();
    EXPECT_FALSE(QFileInfo(desktop).isSymLink()) << desktop.toStdString();
}
