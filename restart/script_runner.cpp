#include "restart/script_runner.h"

#include "util/errors.h"
#include "util/runfile.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstring>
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

} // namespace

Runner::Runner(QString folder, QString self, Report report)
    : folder_(std::move(folder)), self_(std::move(self)), report_(std::move(report)) {}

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

QString Runner::InFolder(const QString& name) const {
    return folder_.endsWith(u'/') ? folder_ + name : folder_ + u'/' + name;
}

// Two spellings of one file (a folder reached through a link) get the same key.
QString Runner::ModeKey(const QString& path) {
    const QFileInfo info(path);
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return (folder.isEmpty() ? info.absolutePath() : folder) + u'/' + info.fileName();
}

bool Runner::Kill(const Command& command) {
    bool done = true;
    for (const ProcessId& process : FindProcessesByExeName(command.first)) {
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

bool Runner::Delete(const Command& command) {
    // the command interpreter's separator; a relative path is taken in the script's folder
    QString path = QString(command.first).replace(u'\\', u'/');
    if (!path.startsWith(u'/'))
        path = InFolder(path);
    struct stat info {};
    if (::lstat(Native(path).constData(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return true; // nothing to delete is no error
        return Fail(command, QStringLiteral("cannot delete %1: %2").arg(path, SystemReason(errno)));
    }
    if (S_ISDIR(info.st_mode))
        return Fail(command, QStringLiteral("cannot delete %1: it is a folder").arg(path));
    const QString key = ModeKey(path);
    if (::unlink(Native(path).constData()) != 0)
        return Fail(command, QStringLiteral("cannot delete %1: %2").arg(path, SystemReason(errno)));
    if (S_ISREG(info.st_mode))
        deletedModes_.insert(key, info.st_mode & 07777);
    return true;
}

bool Runner::Rename(const Command& command) {
    const QString from = InFolder(command.first);
    const QString to = InFolder(command.second);
    struct stat info {};
    if (::stat(Native(from).constData(), &info) != 0)
        return Fail(command, QStringLiteral("cannot rename %1: %2").arg(from, SystemReason(errno)));
    // the new launcher takes over the mode of the file it replaces; with none, it must still be startable
    mode_t mode = 0;
    struct stat replaced {};
    if (const auto recorded = deletedModes_.constFind(ModeKey(to)); recorded != deletedModes_.cend())
        mode = *recorded;
    else if (::stat(Native(to).constData(), &replaced) == 0 && S_ISREG(replaced.st_mode))
        mode = replaced.st_mode & 07777;
    else
        mode = (info.st_mode & 07777) | ((info.st_mode & (S_IRUSR | S_IRGRP | S_IROTH)) >> 2);
    if (S_ISREG(info.st_mode) && ::chmod(Native(from).constData(), mode) != 0)
        return Fail(command, QStringLiteral("cannot set the mode of %1: %2").arg(from, SystemReason(errno)));
    if (::rename(Native(from).constData(), Native(to).constData()) != 0)
        return Fail(
            command,
            QStringLiteral("cannot rename %1 to %2: %3").arg(from, command.second, SystemReason(errno)));
    deletedModes_.remove(ModeKey(to));
    return true;
}

bool Runner::Start(const Command& command) {
    const QString path = InFolder(command.first);
    if (!QFileInfo::exists(path))
        return Fail(command, QStringLiteral("cannot find %1").arg(path));
    try {
        RunFile(path, self_);
    } catch (const Error& error) {
        return Fail(command, error.message());
    }
    return true;
}

} // namespace orvane::script
