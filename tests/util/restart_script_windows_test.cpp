// The restart script run by the system's real command interpreter: the running launcher ended by its
// image name, its file swapped for the delivered one, the new one started, the script gone.
#include "util/runfile.h"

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
using orvane::test::ReadFile;
using orvane::test::TempDir;
using orvane::test::WaitUntil;
using orvane::test::WriteFile;

namespace {

constexpr wchar_t kRecordVariable[] = L"ORVANE_TEST_LAUNCHER_RECORD";
constexpr wchar_t kStayVariable[] = L"ORVANE_TEST_LAUNCHER_STAY";

// Started as the launcher by the test below (a copy of this program named orvane.exe, with the variable
// set), it appends its process id to the record and, while the stay variable is set, waits to be ended;
// no test runs in it.
const bool kActedAsLauncher = [] {
    wchar_t record[MAX_PATH] = {};
    if (::GetEnvironmentVariableW(kRecordVariable, record, MAX_PATH) == 0)
        return false;
    const HANDLE file = ::CreateFileW(record, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    const QByteArray line = QByteArray::number(quint64(::GetCurrentProcessId())) + '\n';
    DWORD written = 0;
    ::WriteFile(file, line.constData(), DWORD(line.size()), &written, nullptr);
    ::CloseHandle(file);
    if (::GetEnvironmentVariableW(kStayVariable, nullptr, 0) != 0)
        ::Sleep(30000);
    std::exit(0);
}();

// The script the self-update writes for `dir` (with backslashes, as the command interpreter names
// folders) when a new launcher was delivered: ANSI, CR LF (update/install/selfupdate.cpp, UpdateBatText).
QByteArray UpdateBat(const QString& folder) {
    const QString dir = QDir::toNativeSeparators(folder);
    const QStringList lines{QStringLiteral("@echo off"),
                            QStringLiteral("taskkill /IM orvane.exe /F"),
                            QStringLiteral("ping 127.0.0.1 -n 1 > nul"),
                            QStringLiteral("del \"%1\\updates.lst\"").arg(dir),
                            QStringLiteral("del \"%1\\orvane.exe\"").arg(dir),
                            QStringLiteral("rename orvane.exe.New orvane.exe"),
                            QStringLiteral("start orvane.exe"),
                            QStringLiteral("del \"Update.bat\"")};
    return (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLocal8Bit();
}

QStringList Pids(const QString& record) {
    if (!QFile::exists(record))
        return {};
    return QString::fromLatin1(ReadFile(record)).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

TEST(RestartScriptWindowsTest, SwapsTheRunningLauncher) {
    ASSERT_FALSE(kActedAsLauncher);
    const CurrentFolderGuard current;
    TempDir dir;
    const QString game = dir.file(QStringLiteral("Game dir"));
    ASSERT_TRUE(QDir().mkpath(game));
    const QString launcher = game + QStringLiteral("/orvane.exe");
    const QString delivered = launcher + QStringLiteral(".New");
    ASSERT_TRUE(QFile::copy(QCoreApplication::applicationFilePath(), launcher));
    // the delivered launcher: the same program with bytes after its image, which it ignores
    const QByteArray newBytes = ReadFile(launcher) + "delivered launcher";
    WriteFile(delivered, newBytes);
    WriteFile(game + QStringLiteral("/updates.lst"), "[files]\r\n");
    const QString record = dir.file(QStringLiteral("launchers.txt"));

    // the running launcher
    ::SetEnvironmentVariableW(kRecordVariable, QDir::toNativeSeparators(record).toStdWString().c_str());
    ::SetEnvironmentVariableW(kStayVariable, L"1");
    std::wstring line = L"orvane.exe";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION running = {};
    ASSERT_TRUE(::CreateProcessW(QDir::toNativeSeparators(launcher).toStdWString().c_str(), line.data(),
                                 nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &running));
    ::CloseHandle(running.hThread);
    ASSERT_TRUE(WaitUntil([&] { return Pids(record).size() == 1; }));

    // the script, run as the launcher runs it; the launcher it starts records itself and ends
    ::SetEnvironmentVariableW(kStayVariable, nullptr);
    WriteFile(game + QStringLiteral("/Update.bat"), UpdateBat(game));
    RunFile(game + QStringLiteral("/Update.bat"));

    EXPECT_EQ(::WaitForSingleObject(running.hProcess, 20000), DWORD(WAIT_OBJECT_0))
        << "the old launcher runs on";
    ::CloseHandle(running.hProcess);
    EXPECT_TRUE(WaitUntil([&] { return Pids(record).size() == 2; })) << Pids(record).join(u' ').toStdString();
    ::SetEnvironmentVariableW(kRecordVariable, nullptr);
    EXPECT_TRUE(WaitUntil([&] { return !QFile::exists(game + QStringLiteral("/Update.bat")); }));
    EXPECT_EQ(ReadFile(launcher), newBytes);
    EXPECT_FALSE(QFile::exists(delivered));
    EXPECT_FALSE(QFile::exists(game + QStringLiteral("/updates.lst")));
}
