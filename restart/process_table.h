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

// Processes of this user that run the file `exe`: /proc/<pid>/exe names exactly that path, also when the
// file has been deleted or replaced since. `exe` is absolute and canonical (no link, "." or ".." in it),
// as the kernel names it. A program of the same name in another folder is not among them, nor is the
// calling process.
QList<ProcessId> FindProcessesRunning(const QString& exe);

// The process has ended: it no longer exists, is a zombie waiting for its parent, or its id now belongs
// to another process.
bool HasEnded(const ProcessId& process);

} // namespace orvane::script
