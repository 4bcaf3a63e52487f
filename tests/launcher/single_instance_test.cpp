/*
 * Checks that one holder at a time can have a lock file and that a later start can ask the running
 * one to raise its window over a Unix socket. The lock half runs real files, links, a fifo and a
 * spawned child against InstanceLock. The socket half needs RaiseRequests listening before
 * AskToRaise connects, with the ask on a second thread so that this one stays free to run the
 * events that answer it. Sockets bound by hand stand in for launchers that crashed or hang. Paths
 * lie in temporary folders, so the tests share no state.
 */
#include "launcher/single_instance.h"
#include "util/errors.h"
#include "util/unique_fd.h"

#include "tests/support/testutil.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <memory>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>

using namespace orvane;
using orvane::test::ReadFile;
using orvane::test::TempDir;
using orvane::test::WaitUntil;
using orvane::test::WriteFile;

// POSIX leaves this declaration to the program; posix_spawn takes it to give the child this
// process's environment.
extern char** environ;

namespace {

// --- the lock ---

TEST(InstanceLock, OneHolderPerFileUntilItGoes) {
    TempDir state;
    const QString path = state.file(QStringLiteral("game.lock"));
    auto first = std::make_unique<InstanceLock>(path);
    EXPECT_TRUE(first->held());
    // another opening of the file, as a second process would have it
    EXPECT_FALSE(InstanceLock(path).held());
    // Destroying the holder is what frees the lock; the refused temporary above already went at
    // the end of its own statement.
    first.reset();
    EXPECT_TRUE(InstanceLock(path).held());
}

// A program started while the lock is held, as the game is; ended when the object goes.
class StartedProgram final {
public:
    StartedProgram() {
        char program[] = "/bin/sleep";
        char duration[] = "600";
        char* argv[] = {program, duration, nullptr};
        // posix_spawn returns an error number and may leave the pid unspecified, so a failure puts
        // back the -1 that started() and the destructor test for.
        if (::posix_spawn(&pid_, program, nullptr, nullptr, argv, environ) != 0)
            pid_ = -1;
    }
    ~StartedProgram() {
        // kill with -1 would signal every process this user may signal. The waitpid after the kill
        // reaps the child, so no zombie stays behind.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // A copy would kill and reap the same pid a second time, when it may already belong to another
    // process.
    Q_DISABLE_COPY_MOVE(StartedProgram)
    bool started() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

TEST(InstanceLock, AProgramStartedMeanwhileDoesNotKeepIt) {
    TempDir state;
    const QString path = state.file(QStringLiteral("game.lock"));
    auto launcher = std::make_unique<InstanceLock>(path);
    ASSERT_TRUE(launcher->held());
    // The child sleeps 600 seconds, far past the 5 second wait below, so the lock cannot come free
    // merely because the child ended.
    StartedProgram game;
    ASSERT_TRUE(game.started());
    launcher.reset();
    // the spawning call returns once the child's exec has begun, a moment before the exec closes the
    // child's copies of close-on-exec descriptors: wait for that moment, not longer
    EXPECT_TRUE(WaitUntil([&] { return InstanceLock(path).held(); }, 5000))
        << "the started program holds the launcher's lock";
}

struct PlantedCase {
    const char* name;
    const char* kind; // "link", "dangling", "fifo", "folder"
};

class PlantedLock : public ::testing::TestWithParam<PlantedCase> {};

// Something other than a plain file sits at the lock's path. Opening a fifo for one direction can
// block until the other end is opened, so a careless open would hang here instead of throwing.
TEST_P(PlantedLock, RaisesWithoutWaitingOrWritingThrough) {
    TempDir state, elsewhere;
    const QString path = state.file(QStringLiteral("game.lock"));
    const QString victim = elsewhere.file(QStringLiteral("victim"));
    const std::string kind = GetParam().kind;
    if (kind == "link") {
        WriteFile(victim, "keep me");
        ASSERT_TRUE(QFile::link(victim, path));
    } else if (kind == "dangling") {
        // The victim is never written in this case; an open that creates files and follows links
        // would make it, which the last check detects.
        ASSERT_TRUE(QFile::link(victim, path));
    } else if (kind == "fifo") {
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else {
        ASSERT_TRUE(QDir().mkpath(path));
    }
    // The variable needs its name: a bare InstanceLock(path); would declare a new variable called
    // path instead of locking the file.
    EXPECT_THROW(InstanceLock lock(path), IoError);
    if (kind == "link") {
        EXPECT_EQ(ReadFile(victim), "keep me");
    } else if (kind == "dangling") {
        EXPECT_FALSE(QFile::exists(victim)) << "made a file through a dangling link";
    }
}

// The last argument turns each case's name into the test's suffix, so names must be unique and
// free of spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Kinds, PlantedLock,
                         ::testing::Values(PlantedCase{"LinkToAFile", "link"},
                                           PlantedCase{"LinkToNowhere", "dangling"},
                                           PlantedCase{"Fifo", "fifo"}, PlantedCase{"Folder", "folder"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InstanceLock, WithoutItsFolderRaises) {
    TempDir state;
    EXPECT_THROW(InstanceLock(state.file(QStringLiteral("missing/game.lock"))), IoError);
}

// --- the raise request ---

// Asks from another thread while this one runs the server's events.
bool AskWhileServing(const QString& name, int timeoutMs) {
    std::future<bool> asked = std::async(std::launch::async, [&] { return AskToRaise(name, timeoutMs); });
    EXPECT_TRUE(
        WaitUntil([&] { return asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    // If the wait above gave up, get() still blocks until the thread ends, so its references to
    // name and timeoutMs stay valid.
    return asked.get();
}

TEST(RaiseRequests, EachAskRaisesTheWindowAndIsAnswered) {
    TempDir runtime;
    const QString name = runtime.file(QStringLiteral("orvane-test"));
    RaiseRequests requests(name);
    int raised = 0;
    QObject::connect(&requests, &RaiseRequests::raiseRequested, [&] { ++raised; });
    EXPECT_TRUE(AskWhileServing(name, 10000));
    EXPECT_EQ(raised, 1);
    // A second ask shows that the server goes on listening after it has answered one.
    EXPECT_TRUE(AskWhileServing(name, 10000));
    EXPECT_EQ(raised, 2);
    // reachable by this user only
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(name).constData(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    // The mask keeps the group and other bits: 0600 leaves 0 and passes, while 0660 leaves 060 and
    // fails.
    EXPECT_EQ(st.st_mode & 077, 0u);
}

// A socket file as a launcher killed with SIGKILL leaves it: bound, and nobody listening any more.
void LeaveStaleSocket(const QString& name, bool listening, UniqueFd& keep) {
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ASSERT_TRUE(fd.valid());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(name);
    // Strictly less, because memcpy brings no terminator: the zeroed structure must keep at least
    // one null byte after the path.
    ASSERT_LT(size_t(native.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    ASSERT_EQ(::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    if (listening) {
        ASSERT_EQ(::listen(fd.get(), 8), 0);
        // Closing a bound socket does not remove its file, so without this hand-over the function
        // leaves a stale one. Kept open, the kernel queues connections that nobody accepts.
        // release() comes first so that only one owner closes the descriptor.
        keep.reset(fd.release());
    }
}

TEST(RaiseRequests, TakesOverASocketLeftByACrash) {
    TempDir runtime;
    const QString name = runtime.file(QStringLiteral("orvane-test"));
    UniqueFd none(-1);
    LeaveStaleSocket(name, false, none);
    RaiseRequests requests(name);
    int raised = 0;
    QObject::connect(&requests, &RaiseRequests::raiseRequested, [&] { ++raised; });
    EXPECT_TRUE(AskWhileServing(name, 10000));
    EXPECT_EQ(raised, 1);
}

struct SilentCase {
    const char* name;
    const char* kind; // "nothing", "stale", "hung"
};

class NoAnswer : public ::testing::TestWithParam<SilentCase> {};

TEST_P(NoAnswer, AskingGivesUp) {
    TempDir runtime;
    const QString name = runtime.file(QStringLiteral("orvane-test"));
    // Declared in the test's own scope so that the listening socket outlives the ask; it stays at
    // -1 in the other two cases.
    UniqueFd hung(-1);
    const std::string kind = GetParam().kind;
    if (kind != "nothing")
        LeaveStaleSocket(name, kind == "hung", hung);
    // a hung launcher's socket takes the connection but never answers
    EXPECT_FALSE(AskToRaise(name, 500));
}

INSTANTIATE_TEST_SUITE_P(Servers, NoAnswer,
                         ::testing::Values(SilentCase{"NoSocket", "nothing"},
                                           SilentCase{"SocketOfACrashedLauncher", "stale"},
                                           SilentCase{"HungLauncher", "hung"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
