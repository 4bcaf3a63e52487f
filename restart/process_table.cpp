#include "restart/process_table.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <climits>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::script {

namespace {

struct ProcessStat {
    char state = 0;
    unsigned long long startTime = 0;
};

std::optional<ProcessStat> ReadStat(pid_t pid) {
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = file.readAll();
    // the command name in parentheses may itself hold blanks and parentheses
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = text.mid(close + 1).simplified().split(' ');
    // after the name: state is field 3 of the line, the start time field 22
    constexpr qsizetype startTimeAt = 22 - 3;
    if (fields.size() <= startTimeAt || fields[0].isEmpty())
        return std::nullopt;
    bool ok = false;
    ProcessStat stat{fields[0][0], fields[startTimeAt].toULongLong(&ok)};
    return ok ? std::optional(stat) : std::nullopt;
}

// The process runs the file `exe` (an absolute path as the kernel names it). A file replaced or deleted
// since the start shows as "<path> (deleted)", unless a file of that very name is what runs.
bool RunsFile(pid_t pid, const QByteArray& exe) {
    char target[PATH_MAX];
    const QByteArray link = QByteArray("/proc/") + QByteArray::number(pid) + "/exe";
    const ssize_t length = ::readlink(link.constData(), target, sizeof target);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof target)
        return false;
    const QByteArray shown(target, length);
    if (shown == exe)
        return true;
    if (shown != exe + " (deleted)")
        return false;
    struct stat running {};
    struct stat named {};
    if (::stat(link.constData(), &running) != 0)
        return false;
    return ::stat(shown.constData(), &named) != 0 || named.st_dev != running.st_dev ||
           named.st_ino != running.st_ino;
}

} // namespace

QList<ProcessId> FindProcessesRunning(const QString& exe) {
    const QByteArray exePath = QFile::encodeName(exe);
    QList<ProcessId> found;
    const pid_t self = ::getpid();
    const uid_t user = ::getuid();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool numeric = false;
        const pid_t pid = static_cast<pid_t>(entry.toInt(&numeric));
        if (!numeric || pid <= 0 || pid == self)
            continue;
        struct stat info {};
        if (::stat(QFile::encodeName(QStringLiteral("/proc/") + entry).constData(), &info) != 0 ||
            info.st_uid != user)
            continue;
        if (!RunsFile(pid, exePath))
            continue;
        const std::optional<ProcessStat> stat = ReadStat(pid);
        if (stat && stat->state != 'Z' && stat->state != 'X')
            found << ProcessId{pid, stat->startTime};
    }
    return found;
}

bool HasEnded(const ProcessId& process) {
    const std::optional<ProcessStat> stat = ReadStat(process.pid);
    return !stat || stat->state == 'Z' || stat->state == 'X' || stat->startTime != process.startTime;
}

} // namespace orvane::script
