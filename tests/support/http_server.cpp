#include "tests/support/http_server.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orvane::test {

TestHttpServer::TestHttpServer(const QString& root)
    : logPath_(QDir::tempPath() +
               QStringLiteral("/orvane-http-%1.log").arg(QUuid::createUuid().toString(QUuid::Id128))),
      process_(QStringLiteral(ORVANE_TESTS_DIR "/support/http_server.py"), {root, logPath_}) {}

TestHttpServer::~TestHttpServer() {
    QFile::remove(logPath_);
}

QString TestHttpServer::url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1/%2").arg(process_.port()).arg(path);
}

static QStringList LogColumn(const QString& logPath, int column) {
    QFile log(logPath);
    QStringList values;
    if (!log.open(QIODevice::ReadOnly))
        return values;
    for (const QByteArray& line : log.readAll().split('\n')) {
        if (!line.isEmpty())
            values.append(QString::fromUtf8(line.split('\t').value(column)));
    }
    return values;
}

QStringList TestHttpServer::requests() const {
    return LogColumn(logPath_, 0);
}
QStringList TestHttpServer::userAgents() const {
    return LogColumn(logPath_, 1);
}

QString UnreachableUrl(const QString& path) {
    // a port that was free a moment ago: connections to it are refused
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    const quint16 port = ntohs(address.sin_port);
    return QStringLiteral("http://127.0.0.1:%1/%2").arg(port).arg(path);
}

} // namespace orvane::test
