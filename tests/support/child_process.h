#pragma once

#include "util/unique_fd.h"

#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace orvane::test {

// Child processes of the tests are started with posix_spawn rather than QProcess: QProcess runs the
// child in this process's memory until its exec (vfork), which ThreadSanitizer cannot follow; it then
// loses track of the starting thread's locks for the rest of the test.

// Runs `program` (looked up on the PATH) with its output going to the test's, and returns its exit
// status, or -1 when it could not start or ended by a signal.
int RunCommand(const QString& program, const QStringList& arguments, const QString& workingDirectory = {});

// A Python server script that prints its port on the first line of its output; killed when the object
// goes, and by the system when the test process dies first, so that it never keeps the test runner
// waiting on its output.
class ServerProcess final {
    Q_DISABLE_COPY_MOVE(ServerProcess)

public:
    // Throws std::runtime_error when the server does not start or prints no port within 10 s.
    ServerProcess(const QString& script, const QStringList& arguments);
    ~ServerProcess();

    quint16 port() const { return port_; }

private:
    pid_t pid_ = -1;
    UniqueFd output_{-1};
    quint16 port_ = 0;
};

} // namespace orvane::test
