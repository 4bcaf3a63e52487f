#include "launcher/single_instance.h"

#include "util/errors.h"

#include <QFile>
#include <QLocalSocket>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {

InstanceNames InstanceNamesFor(const QString& stateDir, const QString& runtimeDir, const QString& key) {
    // the user id keeps two users' launchers apart where the folder is the shared temporary one
    return {stateDir + u'/' + key + QStringLiteral(".lock"),
            runtimeDir + QStringLiteral("/orvane-%1-%2").arg(QString::number(::getuid()), key)};
}

InstanceLock::InstanceLock(const QString& path)
    // O_CLOEXEC: the game and the restart runner started by this launcher must not keep its lock;
    // O_NONBLOCK: a FIFO planted at the name does not hold the start up
    : fd_(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK,
                 0600)) {
    if (!fd_.valid())
        throw IoError::fromErrno(path, errno);
    struct stat st {};
    if (::fstat(fd_.get(), &st) != 0)
        throw IoError::fromErrno(path, errno);
    if (!S_ISREG(st.st_mode))
        throw IoError::fromErrno(path, EINVAL);
    for (;;) {
        if (::flock(fd_.get(), LOCK_EX | LOCK_NB) == 0) {
            held_ = true;
            return;
        }
        if (errno == EWOULDBLOCK)
            return;
        if (errno != EINTR)
            throw IoError::fromErrno(path, errno);
    }
}

RaiseRequests::RaiseRequests(const QString& serverName, QObject* parent) : QObject(parent) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_.listen(serverName)) {
        if (server_.serverError() != QAbstractSocket::AddressInUseError)
            throw Error(QStringLiteral("Cannot listen at %1: %2").arg(serverName, server_.errorString()));
        QLocalServer::removeServer(serverName);
        if (!server_.listen(serverName))
            throw Error(QStringLiteral("Cannot listen at %1: %2").arg(serverName, server_.errorString()));
    }
    connect(&server_, &QLocalServer::newConnection, this, &RaiseRequests::takeConnections);
}

void RaiseRequests::takeConnections() {
    bool first = true;
    while (QLocalSocket* connection = server_.nextPendingConnection()) {
        // raised before the answer, so that the asking start ends only once the request was carried out
        if (first)
            Q_EMIT raiseRequested();
        first = false;
        // closing is the answer
        connection->abort();
        connection->deleteLater();
    }
}

bool AskToRaise(const QString& serverName, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    return socket.state() == QLocalSocket::UnconnectedState || socket.waitForDisconnected(timeoutMs);
}

} // namespace orvane
