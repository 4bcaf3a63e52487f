#pragma once

#include <QList>
#include <QString>

#include <sys/types.h>

namespace orvane::script {

// A process as it was seen: the start time tells it apart from a later process that reuses its id.
struct ProcessId {
    pid_t pid = 0;
    unsigned long long startTime = 0;
};

// Processes of this user whose executable file (as /proc/<pid>/exe names it, also after it was deleted)
// is called exactly `name`. The calling process is never among them.
QList<ProcessId> FindProcessesByExeName(const QString& name);

// The process has ended: it no longer exists, is a zombie waiting for its parent, or its id now belongs
// to another process.
bool HasEnded(const ProcessId& process);

} // namespace orvane::script
