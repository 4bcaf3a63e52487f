/*
 * Exercises the descriptor loops ReadSome, ReadAll and WriteAll, and the TempFileGuard, on real
 * pipes and files. The interruption tests start a call on a second thread, wait until the kernel
 * shows it blocked, send that thread SIGUSR1 and then let the call finish, so that the signal
 * meets the wait itself. The others check reading to the end, the errors raised on failure, and
 * when a guarded file is removed.
 */
#include "util/errors.h"
#include "util/temp_file.h"
#include "util/unique_fd.h"

#include "tests/support/testutil.h"

#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <future>
#include <pthread.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using namespace orvane;
using orvane::test::Exists;
using orvane::test::ReadFile;
using orvane::test::TempDir;
using orvane::test::WaitUntil;
using orvane::test::WriteFile;

namespace {

// SIGUSR1 interrupts a blocked call instead of restarting it, while the object lives.
class InterruptingSignal final {
public:
    InterruptingSignal() {
        struct sigaction action {};
        // The handler does nothing but has to exist: by default SIGUSR1 ends the process, and an
        // ignored signal would not interrupt the call.
        action.sa_handler = [](int) {};
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0; // no SA_RESTART: the call returns EINTR
        ::sigaction(SIGUSR1, &action, &saved_);
    }
    ~InterruptingSignal() { ::sigaction(SIGUSR1, &saved_, nullptr); }
    Q_DISABLE_COPY_MOVE(InterruptingSignal)

private:
    struct sigaction saved_ {};
};

// Whether thread `tid` of this process is blocked in the system call `number` right now.
bool BlockedIn(pid_t tid, long number) {
    QFile file(QStringLiteral("/proc/self/task/%1/syscall").arg(tid));
    // For a blocked thread the line starts with the number of its system call; for a running one
    // it is just "running". The added space makes the match exact, so that 1 does not match "17
    // ...".
    return file.open(QIODevice::ReadOnly) && file.readAll().startsWith(QByteArray::number(number) + ' ');
}

struct Pipe {
    Pipe() {
        int ends[2];
        EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        read.reset(ends[0]);
        write.reset(ends[1]);
    }
    UniqueFd read{-1}, write{-1};
};

TEST(ReadSome, GoesOnReadingAfterASignalInterruptedTheWait) {
    const InterruptingSignal signal;
    Pipe pipe;
    std::promise<pid_t> started;
    auto reader = std::async(std::launch::async, [&] {
        // The kernel's own thread id, which both /proc and tgkill take; std::thread::id is not
        // that number.
        started.set_value(pid_t(::syscall(SYS_gettid)));
        char buffer[16];
        const std::size_t got = ReadSome(pipe.read.get(), buffer, sizeof buffer, QStringLiteral("pipe"));
        return QByteArray(buffer, qsizetype(got));
    });
    const pid_t tid = started.get_future().get();
    ASSERT_TRUE(WaitUntil([&] { return BlockedIn(tid, SYS_read); }));
    ::syscall(SYS_tgkill, ::getpid(), tid, SIGUSR1);
    WriteAll(pipe.write.get(), QByteArray("late"), QStringLiteral("pipe"));
    EXPECT_EQ(reader.get(), QByteArray("late"));
}

TEST(WriteAll, GoesOnWritingAfterASignalInterruptedAFullPipe) {
    const InterruptingSignal signal;
    Pipe pipe;
    QByteArray content(1 << 20, '\0');
    // Bytes that depend on their position, so that a piece lost or repeated at the interruption
    // shows. The i / 251 term keeps the pattern from recurring every 256 bytes: byte 0 is 0, byte
    // 256 is 1.
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char(i * 7 + i / 251);
    std::promise<pid_t> started;
    auto writer = std::async(std::launch::async, [&] {
        started.set_value(pid_t(::syscall(SYS_gettid)));
        WriteAll(pipe.write.get(), content, QStringLiteral("pipe"));
        // The ReadAll below ends only when the write end is closed.
        pipe.write.reset();
    });
    const pid_t tid = started.get_future().get();
    // the pipe holds far less than the content: the writer waits for room, and is interrupted there
    ASSERT_TRUE(WaitUntil([&] { return BlockedIn(tid, SYS_write); }));
    ::syscall(SYS_tgkill, ::getpid(), tid, SIGUSR1);
    EXPECT_EQ(ReadAll(pipe.read.get(), QStringLiteral("pipe")), content);
    writer.get();
}

TEST(ReadAll, ReadsPastItsBufferToTheEnd) {
    TempDir dir;
    QByteArray content(300000, 'x');
    // A last byte unlike the others shows a tail that was cut off or filled from an earlier piece.
    content[299999] = 'y';
    WriteFile(dir.file("big"), content);
    const UniqueFd fd(::open(QFile::encodeName(dir.file("big")).constData(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd.valid());
    EXPECT_EQ(ReadAll(fd.get(), QStringLiteral("big")), content);
}

TEST(FileLoops, FailuresNameTheFileAndTheReason) {
    TempDir dir;
    WriteFile(dir.file("f"), "content");
    const UniqueFd readOnly(::open(QFile::encodeName(dir.file("f")).constData(), O_RDONLY | O_CLOEXEC));
    const UniqueFd writeOnly(::open(QFile::encodeName(dir.file("f")).constData(), O_WRONLY | O_CLOEXEC));
    try {
        // Writing to a descriptor opened only for reading fails with EBADF, whatever rights the
        // user has, so the exact message can be compared: the caller's text, a colon and the
        // system's reason.
        WriteAll(readOnly.get(), QByteArray("x"), QStringLiteral("Cannot write f"));
        FAIL() << "no error";
    } catch (const IoError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Cannot write f: Bad file descriptor"));
    }
    EXPECT_THROW(ReadAll(writeOnly.get(), QStringLiteral("f")), IoError);
    char byte;
    EXPECT_THROW(ReadSome(writeOnly.get(), &byte, 1, QStringLiteral("f")), IoError);
}

TEST(TempFileGuard, RemovesTheFileUnlessItWasPutInPlace) {
    TempDir dir;
    WriteFile(dir.file("dropped.part"), "half");
    WriteFile(dir.file("renamed.part"), "whole");
    WriteFile(dir.file("kept"), "whole");
    try {
        const TempFileGuard guard(QFile::encodeName(dir.file("dropped.part")));
        // Leaves the scope with neither renameTo nor keep called, so the guard's destructor has to
        // remove the file during unwinding.
        throw Error(QStringLiteral("failed half-way"));
    } catch (const Error&) {
    }
    {
        TempFileGuard guard(QFile::encodeName(dir.file("renamed.part")));
        guard.renameTo(dir.file("renamed"));
    }
    {
        TempFileGuard guard(QFile::encodeName(dir.file("kept")));
        guard.keep();
    }
    EXPECT_FALSE(Exists(dir.file("dropped.part")));
    EXPECT_FALSE(Exists(dir.file("renamed.part")));
    EXPECT_EQ(ReadFile(dir.file("renamed")), QByteArray("whole"));
    EXPECT_EQ(ReadFile(dir.file("kept")), QByteArray("whole"));
}

TEST(TempFileGuard, AFailedRenameRaisesAndStillRemovesTheFile) {
    TempDir dir;
    WriteFile(dir.file("a.part"), "whole");
    {
        TempFileGuard guard(QFile::encodeName(dir.file("a.part")));
        // The target's folder is missing, so the rename fails and the guard stays in charge of
        // a.part until its scope ends.
        EXPECT_THROW(guard.renameTo(dir.file("no/such/folder/a")), IoError);
    }
    EXPECT_FALSE(Exists(dir.file("a.part")));
}

} // namespace
