// The game client started on Windows: directly, by its full name, from its own folder.
#include "game/game_launch.h"

#include "util/errors.h"

#include "tests/support/qt_print.h"
#include "tests/support/testutil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdlib>
#include <windows.h>

using namespace orvane;
using orvane::test::CurrentFolderGuard;
using orvane::test::TempDir;
using orvane::test::WaitForRecord;

namespace {

constexpr wchar_t kRecordVariable[] = L"ORVANE_TEST_CLIENT_RECORD";

// Started as the game client by the test below (a copy of this program named l2.exe, with the variable
// set), it writes its current folder and its command line to the file the variable names, and ends before
// any test runs.
const bool kActedAsClient = [] {
    wchar_t record[MAX_PATH] = {};
    if (::GetEnvironmentVariableW(kRecordVariable, record, MAX_PATH) == 0)
        return false;
    wchar_t folder[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, folder);
    const QByteArray text =
        (QString::fromWCharArray(folder) + u'\n' + QString::fromWCharArray(::GetCommandLineW()) + u'\n')
            .toUtf8();
    const HANDLE file =
        ::CreateFileW(record, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    ::WriteFile(file, text.constData(), DWORD(text.size()), &written, nullptr);
    ::CloseHandle(file);
    std::exit(0);
}();

} // namespace

TEST(GameLaunchWindowsTest, ClientStartsFromItsFolder) {
    ASSERT_FALSE(kActedAsClient);
    const CurrentFolderGuard current;
    TempDir dir;
    const QString game = dir.file(QStringLiteral("Игра & L2/"));
    ASSERT_TRUE(QDir().mkpath(game + QStringLiteral("system")));
    ASSERT_TRUE(QFile::copy(QCoreApplication::applicationFilePath(), game + QStringLiteral("system/l2.exe")));
    const QString record = dir.file(QStringLiteral("client.txt"));
    ASSERT_TRUE(
        ::SetEnvironmentVariableW(kRecordVariable, QDir::toNativeSeparators(record).toStdWString().c_str()));
    StartGame(game);
    ::SetEnvironmentVariableW(kRecordVariable, nullptr);

    const QStringList lines = QString::fromUtf8(WaitForRecord(record)).split(u'\n');
    ASSERT_GE(lines.size(), 2) << record.toStdString();
    EXPECT_EQ(QDir::cleanPath(QDir::fromNativeSeparators(lines[0])),
              QDir::cleanPath(game + QStringLiteral("system")));
    // the program's own name, quoted for its blank, and nothing else
    EXPECT_EQ(lines[1], u'"' + QDir::toNativeSeparators(game + QStringLiteral("system/l2.exe")) + u'"');
}

TEST(GameLaunchWindowsTest, MissingClientIsReported) {
    const CurrentFolderGuard current;
    TempDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.file(QStringLiteral("system"))));
    try {
        StartGame(dir.path());
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("is missing"))) << e.message().toStdString();
    }
}
