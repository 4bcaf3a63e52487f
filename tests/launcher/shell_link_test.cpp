// The desktop shortcut as a shell link, read back through the shell's own interface (Windows build).
#include "launcher/shell_link.h"

#include "util/errors.h"

#include "tests/support/qt_print.h"
#include "tests/support/testutil.h"

#include <QDir>
#include <QFile>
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

TEST(ShellLinkTest, LinkNamesOnWindows) {
    for (const char* good : {"Orvane L2", "Игра", "L2 (test)", "con game", "COM10", "Nul-server", "LPT0"})
        EXPECT_TRUE(IsWindowsLinkName(QString::fromUtf8(good))) << good;
    for (const char* bad :
         {"",      ".",     "..",   "CON", "con", "Con.lnk", "NUL.txt", "aux", "PRN ", "COM1", "lpt9.x",
          "name.", "name ", "a\\b", "a/b", "C:x", "a*b",     "a?b",     "a|b", "a<b",  "a\"b"})
        EXPECT_FALSE(IsWindowsLinkName(QString::fromUtf8(bad))) << bad;
}

// The launcher's shortcut lands on the user's desktop under its name and starts the launcher in the game
// folder; a refused name writes nothing.
TEST(ShellLinkTest, DesktopShortcut) {
    TempDir dir;
    const QString program = dir.file(QStringLiteral("orvane.exe"));
    WriteFile(program, "MZ");
    const QString desktop = DesktopFolder();
    const QStringList before = QDir(desktop).entryList(QDir::Files);

    const QString path = WriteDesktopShortcut(QStringLiteral("Orvane L2 test"), program, dir.path(),
                                              QStringLiteral("Orvane L2"));
    EXPECT_EQ(QDir::fromNativeSeparators(path),
              QDir::fromNativeSeparators(desktop) + QStringLiteral("/Orvane L2 test.lnk"));
    ExpectSameLink(ReadShellLink(path),
                   ShellLink{program, dir.path(), QStringLiteral("Orvane L2"), program, 0});
    ASSERT_TRUE(QFile::remove(path));

    EXPECT_THROW(WriteDesktopShortcut(QStringLiteral("..\\Startup\\x"), program, dir.path(), QString()),
                 Error);
    EXPECT_THROW(WriteDesktopShortcut(QStringLiteral("CON"), program, dir.path(), QString()), Error);
    EXPECT_EQ(QDir(desktop).entryList(QDir::Files), before);
}
