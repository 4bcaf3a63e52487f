#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#ifdef Q_OS_WIN
#include <memory>
class QTcpSocket;
#else
#include "util/unique_fd.h"

#include <sys/types.h>
#endif

namespace orvane::test {

// Child processes of the tests are started with posix_spawn rather than QProcess: QProcess runs the
// child in this process's memory until its exec (vfork), which ThreadSanitizer cannot follow; it then
// loses track of the starting thread's locks for the rest of the test.

// On Windows (the tests under Wine) both go through tests/support/host_broker.py, which runs them on the
// host for the test (child_process_win.cpp): the servers it may start, 7zz as the only program, and
// the paths given as the test's own on C:.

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
#ifdef Q_OS_WIN
    std::unique_ptr<QTcpSocket> broker_; // the server lives as long as this connection
    int id_ = 0;
#else
    pid_t pid_ = -1;
    UniqueFd output_{-1};
#endif
    quint16 port_ = 0;
};

} // namespace orvane::test
