#include "restart/process_table.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using orvane::script::FindProcessesRunning;
using orvane::script::HasEnded;
using orvane::script::ProcessId;

namespace {

// A child of this test that waits for a signal; reaped when dropped.
class Child final {
public:
    Child() : pid_(::fork()) {
        if (pid_ == 0) {
            ::pause();
            ::_exit(0);
        }
    }
    ~Child() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    pid_t pid() const { return pid_; }

private:
    pid_t pid_;
};

// The test program's own file finds its children (same executable) but never the caller itself.
ProcessId Find(pid_t pid) {
    char path[4096];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
    const QString self = QString::fromLocal8Bit(path, length > 0 ? length : 0);
    for (const ProcessId& process : FindProcessesRunning(self)) {
        EXPECT_NE(process.pid, ::getpid());
        if (process.pid == pid)
            return process;
    }
    return {};
}

TEST(ProcessTable, EndedMeansGoneZombieOrReused) {
    Child child;
    ASSERT_GT(child.pid(), 0);
    const ProcessId seen = Find(child.pid());
    ASSERT_EQ(seen.pid, child.pid());
    EXPECT_FALSE(HasEnded(seen));
    // another process under the same id is not the one that was seen
    EXPECT_TRUE(HasEnded(ProcessId{seen.pid, seen.startTime + 1}));

    ::kill(child.pid(), SIGKILL);
    siginfo_t info{};
    // wait for the end without reaping: the zombie still has its entry in /proc
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child.pid()), &info, WEXITED | WNOWAIT), 0);
    EXPECT_TRUE(HasEnded(seen));
    EXPECT_EQ(Find(child.pid()).pid, 0);
}

TEST(ProcessTable, ReapedProcessHasEnded) {
    ProcessId seen;
    {
        Child child;
        seen = Find(child.pid());
        ASSERT_EQ(seen.pid, child.pid());
    }
    EXPECT_TRUE(HasEnded(seen));
}

} // namespace
