#include "launcher/single_instance.h"

#include "util/errors.h"

#include <QLocalSocket>

namespace orvane {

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
