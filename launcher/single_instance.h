#pragma once

#include "util/unique_fd.h"

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace orvane {

// One launcher per game folder. The first start holds an flock on a file in the state folder (on
// Windows a named mutex in the session's namespace) for as long as it lives (the system releases it
// when the process dies, a crash included) and listens on a local socket (a named pipe on Windows); a
// later start in the same folder finds the lock taken, asks the first to raise its window and ends.
// launcher/single_instance.cpp and single_instance_win.cpp hold the lock and the names;
// launcher/raise_requests.cpp the requests.

// Where the launcher of the game folder with key `key` (GameFolderKey) keeps its lock and listens.
struct InstanceNames {
    QString lockPath;   // <stateDir>/<key>.lock
    QString serverName; // <runtimeDir>/orvane-<user id>-<key>; on Windows the pipe orvane-<user>-<key>
};
InstanceNames InstanceNamesFor(const QString& stateDir, const QString& runtimeDir, const QString& key);

// The lock, tried once without waiting and, when taken, held until the object goes.
class InstanceLock final {
public:
    // Opens or makes the file (never through a link, never handed to started programs) and tries the
    // lock; on Windows the mutex named for the file's name, which no file backs. Throws IoError when the
    // lock cannot be tried for another reason than another holder.
    explicit InstanceLock(const QString& path);
    ~InstanceLock();
    Q_DISABLE_COPY_MOVE(InstanceLock)

    // This process holds the lock: it is the folder's launcher.
    bool held() const { return held_; }

private:
#ifdef Q_OS_WIN
    void* mutex_ = nullptr;
#else
    UniqueFd fd_;
#endif
    bool held_ = false;
};

// The running launcher's side: every connection is a request to raise the window. Nothing is read
// from a connection; it is closed once the request was passed on.
class RaiseRequests final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RaiseRequests)

public:
    // Listens at `serverName`, reachable by this user only. A socket left there by a launcher that died
    // is removed first: only the lock's holder listens, so no live launcher owns it. Throws Error when
    // it cannot listen.
    explicit RaiseRequests(const QString& serverName, QObject* parent = nullptr);

Q_SIGNALS:
    void raiseRequested();

private:
    void takeConnections();

    QLocalServer server_;
};

// The later start's side: asks the launcher listening at `serverName` to raise its window. True once it
// took the request (it closes the connection); false when it did not within `timeoutMs` each for
// connecting and for the answer (hung, still starting, or only a socket left by a crash).
bool AskToRaise(const QString& serverName, int timeoutMs);

} // namespace orvane
