/*
 * Starts child processes with posix_spawn and waits for their exit statuses. A one-shot command
 * and a long-lived Python server share one spawn helper; they differ in the file actions applied
 * in the child, a change of directory for the first and a redirected standard output for the
 * second. The server's constructor blocks until the child has written its port into a pipe, then
 * keeps the pid and the read end. The destructor kills the child and waits for its end.
 */
#include "tests/support/child_process.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace orvane::test {

namespace {

// Ties the init and destroy calls together, so that the actions are released when a constructor
// throws too.
class FileActions final {
public:
    FileActions() { ::posix_spawn_file_actions_init(&actions_); }
    ~FileActions() { ::posix_spawn_file_actions_destroy(&actions_); }
    Q_DISABLE_COPY_MOVE(FileActions)
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_{};
};

// Starts the child; -1 when it could not be started.
pid_t Spawn(const QString& program, const QStringList& arguments, FileActions& actions) {
    // argv only points into these byte arrays, so they have to stay alive and unchanged until the
    // spawn call returns.
    std::vector<QByteArray> encoded{QFile::encodeName(program)};
    for (const QString& argument : arguments)
        encoded.push_back(QFile::encodeName(argument));
    std::vector<char*> argv;
    for (QByteArray& argument : encoded)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    // The error comes back as the return value, not in errno. The PATH is searched only for a name
    // without a slash: "python3" is looked up, "/usr/bin/python3" is taken as it is.
    if (::posix_spawnp(&pid, argv[0], actions.get(), nullptr, argv.data(), environ) != 0)
        return -1;
    return pid;
}

int Reap(pid_t pid) {
    int status = 0;
    // A signal can interrupt the wait; giving up then would leave the child unreaped and its
    // status lost.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Reads one line within the time limit; empty when none came.
std::string ReadLine(int fd, int timeoutMs) {
    std::string line;
    char c = 0;
    // Reads byte by byte, so nothing after the newline is consumed. A child that exits before
    // printing ends the pipe: read returns 0 and the result is empty.
    while (line.empty() || line.back() != '\n') {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0 || ::read(fd, &c, 1) != 1)
            return {};
        line.push_back(c);
    }
    return line;
}

// Runs the script as __main__ after asking the system to kill it when its parent goes.
constexpr char DieWithParent[] = "import ctypes, runpy, signal, sys\n"
                                 "ctypes.CDLL(None).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG\n"
                                 "sys.argv = sys.argv[1:]\n"
                                 "runpy.run_path(sys.argv[0], run_name='__main__')\n";

} // namespace

int RunCommand(const QString& program, const QStringList& arguments, const QString& workingDirectory) {
    FileActions actions;
    if (!workingDirectory.isEmpty())
        ::posix_spawn_file_actions_addchdir_np(actions.get(),
                                               QFile::encodeName(workingDirectory).constData());
    const pid_t pid = Spawn(program, arguments, actions);
    return pid < 0 ? -1 : Reap(pid);
}

ServerProcess::ServerProcess(const QString& script, const QStringList& arguments) {
    int ends[2];
    // Close-on-exec keeps both ends out of the children; the copy that dup2 makes on standard
    // output lacks the flag and survives the exec.
    if (::pipe2(ends, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot make a pipe for the test server");
    output_.reset(ends[0]);
    {
        const UniqueFd writeEnd(ends[1]);
        FileActions actions;
        ::posix_spawn_file_actions_adddup2(actions.get(), writeEnd.get(), STDOUT_FILENO);
        // Debian's interpreter starts faster than a version-manager shim found first on the PATH
        const QString debianPython = QStringLiteral("/usr/bin/python3");
        // With -c, Python's sys.argv begins with "-c"; the inline code drops it, so that the
        // server finds its own path in argv[0].
        pid_ =
            Spawn(QFileInfo::exists(debianPython) ? debianPython : QStringLiteral("python3"),
                  QStringList{QStringLiteral("-c"), QString::fromLatin1(DieWithParent), script} + arguments,
                  actions);
    }
    if (pid_ < 0)
        throw std::runtime_error("cannot start the test server " + script.toStdString());
    bool ok = false;
    port_ = quint16(QByteArray::fromStdString(ReadLine(output_.get(), 10000)).trimmed().toUInt(&ok));
    // The destructor does not run when the constructor throws, so the child is killed and reaped
    // here.
    if (!ok || port_ == 0) {
        ::kill(pid_, SIGKILL);
        Reap(pid_);
        throw std::runtime_error("the test server printed no port: " + script.toStdString());
    }
}

ServerProcess::~ServerProcess() {
    ::kill(pid_, SIGKILL);
    Reap(pid_);
}

} // namespace orvane::test
