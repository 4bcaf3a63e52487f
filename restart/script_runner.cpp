#include "restart/script_runner.h"

#include "util/errors.h"
#include "util/runfile.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::script {

namespace {

QString SystemReason(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

QByteArray Native(const QString& path) {
    return QFile::encodeName(path);
}

QString Join(const QString& folder, const QString& name) {
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

// A planted link, FIFO or another user's file is no script of this launcher.
void CheckScriptFile(const struct stat& info) {
    if (S_ISLNK(info.st_mode))
        throw ScriptRefused(QStringLiteral("it is a symbolic link"));
    if (!S_ISREG(info.st_mode))
        throw ScriptRefused(QStringLiteral("it is not a regular file"));
    if (info.st_uid != ::geteuid())
        throw ScriptRefused(QStringLiteral("it is owned by another user"));
    if (info.st_size > ScriptFolder::MaxScriptSize)
        throw ScriptRefused(QStringLiteral("it is too large"));
}

} // namespace

ScriptFolder::ScriptFolder(QString path) : path_(std::move(path)), fd_(-1) {
    while (path_.size() > 1 && path_.endsWith(u'/'))
        path_.chop(1);
    fd_.reset(::open(Native(path_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd_.valid() || ::fchdir(fd_.get()) != 0)
        throw IoError::fromErrno(QStringLiteral("cannot open the folder %1").arg(path_), errno);
    // the kernel names a running program's file by the folder's real path
    char real[PATH_MAX];
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd_.get());
    const ssize_t length = ::readlink(self.constData(), real, sizeof real);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof real)
        throw IoError::fromErrno(QStringLiteral("cannot resolve the folder %1").arg(path_), errno);
    canonical_ = QFile::decodeName(QByteArray(real, length));
}

QString ScriptFolder::file(const QString& name) const {
    return Join(path_, name);
}

QString ScriptFolder::canonicalFile(const QString& name) const {
    return Join(canonical_, name);
}

QByteArray ScriptFolder::ReadScript(const QString& name) const {
    const QByteArray native = Native(name);
    struct stat seen {};
    if (::fstatat(fd(), native.constData(), &seen, AT_SYMLINK_NOFOLLOW) != 0)
        throw IoError::fromErrno(QStringLiteral("cannot read %1").arg(file(name)), errno);
    CheckScriptFile(seen);
    // not blocking on a FIFO swapped in meanwhile; the same file as checked, or nothing
    const UniqueFd script(
        ::openat(fd(), native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened {};
    if (!script.valid() || ::fstat(script.get(), &opened) != 0)
        throw IoError::fromErrno(QStringLiteral("cannot read %1").arg(file(name)), errno);
    if (opened.st_dev != seen.st_dev || opened.st_ino != seen.st_ino)
        throw ScriptRefused(QStringLiteral("it was replaced while it was opened"));
    CheckScriptFile(opened);
    QByteArray text;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(script.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw IoError::fromErrno(QStringLiteral("cannot read %1").arg(file(name)), errno);
        if (got == 0)
            return text;
        text.append(buffer, got);
        if (text.size() > MaxScriptSize)
            throw ScriptRefused(QStringLiteral("it is too large"));
    }
}

Runner::Runner(const ScriptFolder& folder, Report report) : folder_(folder), report_(std::move(report)) {}

bool Runner::Run(const QList<Command>& commands) {
    bool allDone = true;
    for (const Command& command : commands) {
        bool done = true;
        switch (command.kind) {
        case Command::Kind::Nothing:
            break;
        case Command::Kind::Kill:
            done = Kill(command);
            break;
        case Command::Kind::Pause:
            done = Pause(command);
            break;
        case Command::Kind::Delete:
            done = Delete(command);
            break;
        case Command::Kind::Rename:
            done = Rename(command);
            break;
        case Command::Kind::Start:
            done = Start(command);
            break;
        }
        allDone = allDone && done;
    }
    return allDone;
}

bool Runner::Fail(const Command& command, const QString& message) {
    report_(command.line, message);
    return false;
}

// Only this launcher: the processes that run the file of that name in the script's folder.
bool Runner::Kill(const Command& command) {
    bool done = true;
    for (const ProcessId& process : FindProcessesRunning(folder_.canonicalFile(command.first))) {
        if (::kill(process.pid, SIGKILL) == 0)
            ended_ << process;
        else if (errno != ESRCH)
            done = Fail(command, QStringLiteral("cannot end process %1 (%2): %3")
                                     .arg(process.pid)
                                     .arg(command.first, SystemReason(errno)));
    }
    return done;
}

bool Runner::Pause(const Command& command) {
    const QDeadlineTimer deadline(PauseLimitMs);
    QList<ProcessId> waiting = std::exchange(ended_, {});
    while (!waiting.isEmpty()) {
        waiting.removeIf(HasEnded);
        if (waiting.isEmpty())
            break;
        if (deadline.hasExpired())
            return Fail(command, QStringLiteral("process %1 has not ended").arg(waiting.front().pid));
        QThread::msleep(10);
    }
    return true;
}

// Names are plain names in the script's folder (the parser saw to that); every call below takes them
// relative to the folder held open and never follows a link.
bool Runner::Delete(const Command& command) {
    const QByteArray name = Native(command.first);
    const QString path = folder_.file(command.first);
    struct stat info {};
    if (::fstatat(folder_.fd(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return true; // nothing to delete is no error
        return Fail(command, QStringLiteral("cannot delete %1: %2").arg(path, SystemReason(errno)));
    }
    if (S_ISDIR(info.st_mode))
        return Fail(command, QStringLiteral("cannot delete %1: it is a folder").arg(path));
    if (::unlinkat(folder_.fd(), name.constData(), 0) != 0)
        return Fail(command, QStringLiteral("cannot delete %1: %2").arg(path, SystemReason(errno)));
    if (S_ISREG(info.st_mode))
        deletedModes_.insert(command.first, info.st_mode & 07777);
    return true;
}

bool Runner::Rename(const Command& command) {
    const QByteArray from = Native(command.first);
    const QByteArray to = Native(command.second);
    const QString fromPath = folder_.file(command.first);
    struct stat info {};
    if (::fstatat(folder_.fd(), from.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return Fail(command, QStringLiteral("cannot rename %1: %2").arg(fromPath, SystemReason(errno)));
    // the launcher renames the file it unpacked; a planted link would put another program in its place
    if (!S_ISREG(info.st_mode))
        return Fail(command, QStringLiteral("cannot rename %1: it is not a regular file").arg(fromPath));
    // the new launcher takes over the mode of the file it replaces; with none, it must still be startable
    mode_t mode = 0;
    struct stat replaced {};
    if (const auto recorded = deletedModes_.constFind(command.second); recorded != deletedModes_.cend())
        mode = *recorded;
    else if (::fstatat(folder_.fd(), to.constData(), &replaced, AT_SYMLINK_NOFOLLOW) == 0 &&
             S_ISREG(replaced.st_mode))
        mode = replaced.st_mode & 07777;
    else
        mode = (info.st_mode & 07777) | ((info.st_mode & (S_IRUSR | S_IRGRP | S_IROTH)) >> 2);
    if (::fchmodat(folder_.fd(), from.constData(), mode, 0) != 0)
        return Fail(command,
                    QStringLiteral("cannot set the mode of %1: %2").arg(fromPath, SystemReason(errno)));
    if (::renameat(folder_.fd(), from.constData(), folder_.fd(), to.constData()) != 0)
        return Fail(
            command,
            QStringLiteral("cannot rename %1 to %2: %3").arg(fromPath, command.second, SystemReason(errno)));
    deletedModes_.remove(command.second);
    return true;
}

bool Runner::Start(const Command& command) {
    const QString path = folder_.file(command.first);
    struct stat info {};
    if (::fstatat(folder_.fd(), Native(command.first).constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return Fail(command, QStringLiteral("cannot find %1").arg(path));
    if (!S_ISREG(info.st_mode))
        return Fail(command, QStringLiteral("cannot start %1: it is not a regular file").arg(path));
    try {
        RunFile(path);
    } catch (const Error& error) {
        return Fail(command, error.message());
    }
    return true;
}

} // namespace orvane::script
