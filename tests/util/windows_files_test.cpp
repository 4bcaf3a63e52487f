// The Windows file layer and starts (util/*_win.cpp), run under Wine by ./run test-windows.
#include "util/errors.h"
#include "util/file_mapping.h"
#include "util/file_ops.h"
#include "util/parallel_tasks.h"
#include "util/replace_file.h"
#include "util/runfile.h"
#include "util/unique_fd.h"
#include "util/win_file.h"

#include "tests/support/qt_print.h"
#include "tests/support/testutil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <shellapi.h>
#include <thread>
#include <vector>

using namespace orvane;
using orvane::test::CurrentFolderGuard;
using orvane::test::Exists;
using orvane::test::ReadFile;
using orvane::test::TempDir;
using orvane::test::WaitForRecord;
using orvane::test::WriteFile;

namespace {

// Another program's handle on a file, with the sharing it chose.
UniqueHandle HoldOpen(const QString& path, DWORD share) {
    UniqueHandle file(::CreateFileW(WidePath(path).c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_TRUE(file.valid()) << path.toStdString();
    return file;
}

QByteArray ReadHandle(HANDLE file) {
    char buffer[256];
    DWORD got = 0;
    ::SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    EXPECT_TRUE(::ReadFile(file, buffer, sizeof buffer, &got, nullptr));
    return QByteArray(buffer, int(got));
}

// Wine renames and removes with the classic semantics only: a file held open keeps its name until it is
// closed. Windows 10 (from 1709, on NTFS) does both at once, as POSIX does.
bool RunsUnderWine() {
    return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// The names in `dir` other than "." and "..", as the system spells them.
QStringList NamesIn(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

// Replacing a file that others hold open: allowed when they share deletion (as every handle of the
// launcher and most readers do) where the system has POSIX renames, refused otherwise; a refused replace
// keeps the old bytes and leaves no temporary file behind.
TEST(WindowsFilesTest, ReplaceWhileHeldOpen) {
    struct Case {
        const char* name;
        DWORD share;
        bool replaced;
    };
    const Case cases[] = {
        {"delete shared", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, !RunsUnderWine()},
        {"read shared only", FILE_SHARE_READ, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const QString path = dir.file(QStringLiteral("l2.ini"));
        WriteFile(path, "old bytes");
        const UniqueHandle held = HoldOpen(path, c.share);
        if (c.replaced) {
            ReplaceFileContent(path, "new bytes", 0644);
            EXPECT_EQ(ReadFile(path), "new bytes");
            // the holder still reads the file it opened
            EXPECT_EQ(ReadHandle(held.get()), "old bytes");
        } else {
            EXPECT_THROW(ReplaceFileContent(path, "new bytes", 0644), IoError);
            EXPECT_EQ(ReadFile(path), "old bytes");
        }
        EXPECT_EQ(NamesIn(dir.path()), QStringList{QStringLiteral("l2.ini")});
    }
}

// Names outside the ANSI code page, in folders and files, survive every call of the layer.
TEST(WindowsFilesTest, NamesOutsideTheCodePage) {
    TempDir dir;
    const QString folder = dir.file(QStringLiteral("Игра ゲーム"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/файл-€.ini");
    ReplaceFileContent(path, "[Lang]\r\n", 0644);
    EXPECT_EQ(NamesIn(folder), QStringList{QStringLiteral("файл-€.ini")});

    {
        qint64 size = -1;
        const UniqueFd fd = OpenRegularFile(path, size);
        EXPECT_EQ(size, 8);
        EXPECT_EQ(ReadAll(fd.get(), path), "[Lang]\r\n");
    }

    const QString moved = folder + QStringLiteral("/переименован.ini");
    RenameReplacing(path, moved);
    EXPECT_TRUE(RemoveFile(moved));
    EXPECT_FALSE(RemoveFile(moved));
    EXPECT_TRUE(NamesIn(folder).isEmpty());
}

// A removed file's name is free at once where the system removes with POSIX semantics, also while a
// handle is still open on it; with the classic ones (Wine) once that handle closes.
TEST(WindowsFilesTest, RemoveWhileOpen) {
    TempDir dir;
    const QString path = dir.file(QStringLiteral("patch.tmp"));
    WriteFile(path, "partial");
    {
        qint64 size = 0;
        const UniqueFd held = OpenRegularFile(path, size);
        EXPECT_TRUE(RemoveFile(path));
        EXPECT_EQ(NamesIn(dir.path()).isEmpty(), !RunsUnderWine());
    }
    EXPECT_TRUE(NamesIn(dir.path()).isEmpty());
    EXPECT_FALSE(RemoveFile(path));
}

// A new file is made only where nothing is; a folder is never opened as a file.
TEST(WindowsFilesTest, CreationAndOpeningRefusals) {
    TempDir dir;
    const QString log = dir.file(QStringLiteral("run.log"));
    {
        UniqueFd fd = CreateNewFile(log);
        WriteAll(fd.get(), QByteArray("first\n"), log);
    }
    EXPECT_THROW(CreateNewFile(log), IoError);
    EXPECT_EQ(ReadFile(log), "first\n");

    qint64 size = 0;
    EXPECT_THROW(OpenRegularFile(dir.path(), size), Error);
    EXPECT_THROW(OpenRegularFile(dir.file(QStringLiteral("missing")), size), IoError);
    // a folder, a missing name and a read-only file, as a replacement's target
    EXPECT_FALSE(MayReplace(dir.path()));
    EXPECT_TRUE(MayReplace(dir.file(QStringLiteral("missing"))));
    EXPECT_TRUE(MayReplace(log));
    ASSERT_TRUE(::SetFileAttributesW(WidePath(log).c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(MayReplace(log));
    ::SetFileAttributesW(WidePath(log).c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A symbolic link at a name is opened as itself and refused, never followed; replacing it replaces the
// link, and its target keeps its bytes.
TEST(WindowsFilesTest, LinksAreNotFollowed) {
    TempDir dir;
    const QString target = dir.file(QStringLiteral("target.txt"));
    const QString link = dir.file(QStringLiteral("link.txt"));
    WriteFile(target, "target bytes");
    // Wine 8 reports success and makes nothing
    if (!::CreateSymbolicLinkW(WidePath(link).c_str(), WidePath(target).c_str(),
                               SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) ||
        ::GetFileAttributesW(WidePath(link).c_str()) == INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "this system makes no symbolic links";
    qint64 size = 0;
    EXPECT_THROW(OpenRegularFile(link, size), IoError);
    EXPECT_FALSE(MayReplace(link));
    ReplaceFileContent(link, "replaced", 0644);
    EXPECT_EQ(ReadFile(target), "target bytes");
    EXPECT_EQ(ReadFile(link), "replaced");
}

// Positional writes from several threads land where they were aimed; the mapping sees them all.
TEST(WindowsFilesTest, PositionalWritesAndMapping) {
    TempDir dir;
    const QString path = dir.file(QStringLiteral("blocks.bin"));
    constexpr int kBlocks = 8;
    constexpr int kBlockSize = 4096;
    WriteFile(path, QByteArray(kBlocks * kBlockSize, '\0'));
    {
        UniqueHandle file = OpenHandleNoFollow(path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
        const UniqueFd fd(AdoptHandle(std::move(file), 0));
        std::vector<std::thread> writers;
        for (int block = 0; block < kBlocks; ++block) {
            writers.emplace_back([&, block] {
                const QByteArray bytes(kBlockSize, char('a' + block));
                WriteAllAt(fd.get(), bytes.constData(), std::size_t(bytes.size()), qint64(block) * kBlockSize,
                           path);
            });
        }
        for (std::thread& writer : writers)
            writer.join();
    }
    qint64 size = 0;
    const UniqueFd fd = OpenRegularFile(path, size);
    const FileMapping mapping(fd.get(), size, FileMapping::Access::Read, path);
    ASSERT_EQ(mapping.size(), std::size_t(kBlocks * kBlockSize));
    for (int block = 0; block < kBlocks; ++block) {
        EXPECT_EQ(mapping.data()[block * kBlockSize], char('a' + block));
        EXPECT_EQ(mapping.data()[(block + 1) * kBlockSize - 1], char('a' + block));
    }
}

// The program a started copy of runs from is renamed aside while it runs, and a new file takes its name:
// how the launcher replaces itself.
TEST(WindowsFilesTest, RunningProgramRenamedAside) {
    TempDir dir;
    const QString program = dir.file(QStringLiteral("runner.exe"));
    ASSERT_TRUE(QFile::copy(ScriptRunnerPath(), program));
    // the copy of the command interpreter waits a few seconds
    std::wstring line = LR"("runner.exe" /d /c ping -n 6 127.0.0.1 >nul)";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    ASSERT_TRUE(::CreateProcessW(WidePath(program).c_str(), line.data(), nullptr, nullptr, FALSE,
                                 CREATE_NO_WINDOW, nullptr, WidePath(dir.path()).c_str(), &startup,
                                 &started));
    const UniqueHandle process(started.hProcess);
    const UniqueHandle thread(started.hThread);
    ASSERT_EQ(::WaitForSingleObject(process.get(), 200), DWORD(WAIT_TIMEOUT)) << "the copy ended at once";

    RenameReplacing(program, program + QStringLiteral(".old"));
    WriteFile(dir.file(QStringLiteral("runner.new")), "new program");
    RenameReplacing(dir.file(QStringLiteral("runner.new")), program);
    EXPECT_EQ(ReadFile(program), "new program");
    EXPECT_EQ(::WaitForSingleObject(process.get(), 0), DWORD(WAIT_TIMEOUT)) << "the copy kept running";
    ::TerminateProcess(process.get(), 0);
    ::WaitForSingleObject(process.get(), 5000);
}

// A command line that the C runtime splits back into the same argument vector, whatever the arguments
// hold.
TEST(WindowsFilesTest, CommandLinesSplitBack) {
    const QStringList cases[] = {
        {QStringLiteral("C:\\Game\\system\\l2.exe")},
        {QStringLiteral("C:\\Program Files\\Game\\l2.exe"), QStringLiteral("two words")},
        {QStringLiteral("a.exe"), QStringLiteral("say \"hi\""), QStringLiteral("ends\\"),
         QStringLiteral("ends in blank\\"), QString()},
        {QStringLiteral("a.exe"), QStringLiteral("\\\\server\\share\\"), QStringLiteral("tab\there"),
         QStringLiteral("\\\"")},
    };
    for (const QStringList& argv : cases) {
        SCOPED_TRACE(argv.join(u'|').toStdString());
        const QString line = CommandLineFor(StartCommand{argv.first(), argv.mid(1)});
        int count = 0;
        wchar_t** split = ::CommandLineToArgvW(line.toStdWString().c_str(), &count);
        ASSERT_NE(split, nullptr);
        QStringList back;
        for (int i = 0; i < count; ++i)
            back += QString::fromWCharArray(split[i]);
        ::LocalFree(split);
        EXPECT_EQ(back, argv) << line.toStdString();
    }
}

// A restart script runs in the system's command interpreter with its own folder as the current one, also
// when the folder's name holds blanks and the interpreter's metacharacters.
TEST(WindowsFilesTest, ScriptRunsInItsFolder) {
    const CurrentFolderGuard current;
    TempDir dir;
    const QString folder = dir.file(QStringLiteral("Game & (Test) папка"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString script = folder + QStringLiteral("/Update.bat");
    WriteFile(script, "@echo off\r\ncd > started.txt\r\n");
    RunFile(script);
    const QByteArray record = WaitForRecord(folder + QStringLiteral("/started.txt"));
    // the interpreter writes the folder in the console's code page; compare the ASCII part
    EXPECT_TRUE(record.contains("Game & (Test) ")) << record.toStdString();
    EXPECT_EQ(QDir::currentPath(), QDir::cleanPath(folder));
}

// The cores are the process's affinity, not the machine's.
TEST(WindowsFilesTest, CoresFollowTheAffinity) {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    ASSERT_TRUE(::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system));
    if (!::SetProcessAffinityMask(::GetCurrentProcess(), 1))
        GTEST_SKIP() << "the affinity cannot be set here";
    const unsigned one = UsableCores();
    ::SetProcessAffinityMask(::GetCurrentProcess(), process);
    EXPECT_EQ(one, 1u);
}
