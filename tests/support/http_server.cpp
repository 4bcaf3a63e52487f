/*
 * Runs the HTTP server script as a child process and learns what it did from two log files that
 * the script is told to write. One has a line for each request, with tab-separated columns for
 * path, User-Agent and Range; the other, with ".sent" added to its name, has a line for each
 * answer that has gone out. The getters read the files afresh at each call, so two calls may
 * differ while requests are running.
 */
#include "tests/support/http_server.h"

#include "tests/support/testutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <stdexcept>

#ifdef Q_OS_WIN
#include <QHostAddress>
#include <QTcpServer>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace orvane::test {

namespace {

// The random part gives each server its own log, so that servers running side by side do not mix
// their lines.
QString NewLogPath() {
    return QDir::tempPath() +
           QStringLiteral("/orvane-http-%1.log").arg(QUuid::createUuid().toString(QUuid::Id128));
}

QStringList ServerArguments(const QString& root, const QString& logPath, const QString& certificate,
                            const QString& key) {
    // The ".sent" suffix is repeated in the destructor, bytesSent and answersSent, and must be the
    // same in all of them.
    QStringList arguments{root, QStringLiteral("--log"), logPath, QStringLiteral("--sent"),
                          logPath + QStringLiteral(".sent")};
    // The certificate alone decides on TLS, here and for tls_; a key without one is ignored.
    if (!certificate.isEmpty())
        arguments << QStringLiteral("--tls") << certificate << key;
    return arguments;
}

} // namespace

TestHttpServer::TestHttpServer(const QString& root) : TestHttpServer(root, QString(), QString()) {}

// logPath_ is declared before process_ and so is set first, which the server arguments depend on.
// Keep that order in the class.
TestHttpServer::TestHttpServer(const QString& root, const QString& certificate, const QString& key)
    : logPath_(NewLogPath()), tls_(!certificate.isEmpty()),
      process_(QStringLiteral(ORVANE_TESTS_DIR "/support/http_server.py"),
               ServerArguments(root, logPath_, certificate, key)) {}

TestHttpServer::~TestHttpServer() {
    QFile::remove(logPath_);
    QFile::remove(logPath_ + QStringLiteral(".sent"));
}

QString TestHttpServer::url(const QString& path, const QString& host) const {
    return QStringLiteral("%1://%2:%3/%4")
        .arg(tls_ ? QStringLiteral("https") : QStringLiteral("http"), host)
        .arg(process_.port())
        .arg(path);
}

static QStringList LogColumn(const QString& logPath, int column) {
    QFile log(logPath);
    QStringList values;
    // No log yet counts as no requests, not as an error.
    if (!log.open(QIODevice::ReadOnly))
        return values;
    for (const QByteArray& line : log.readAll().split('\n')) {
        // The final newline leaves an empty piece, skipped here. A line with too few columns still
        // adds an empty string, so that the same index in different columns means the same
        // request.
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
QStringList TestHttpServer::ranges() const {
    return LogColumn(logPath_, 2);
}
qint64 TestHttpServer::bytesSent() const {
    // an answer is recorded once it has gone out, a moment after the client may have all of it
    const QString sentPath = logPath_ + QStringLiteral(".sent");
    // With three requests logged and two answers recorded, this waits for the third. The outcome
    // is not checked: after the time limit the sum covers what has been recorded.
    WaitUntil([&] { return LogColumn(sentPath, 1).size() >= requests().size(); }, 5000);
    qint64 total = 0;
    for (const QString& bytes : LogColumn(sentPath, 1))
        total += bytes.toLongLong();
    return total;
}

// Answers can end in another order than their requests came, so an index here need not match one
// in requests().
QList<qint64> TestHttpServer::answersSent() const {
    QList<qint64> sent;
    for (const QString& bytes : LogColumn(logPath_ + QStringLiteral(".sent"), 1))
        sent += bytes.toLongLong();
    return sent;
}

QString UnreachableUrl(const QString& path) {
    // a port that was free a moment ago: connections to it are refused
#ifdef Q_OS_WIN
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost))
        throw std::runtime_error("cannot find a free port: " + probe.errorString().toStdString());
    const quint16 port = probe.serverPort();
    probe.close();
#else
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, which makes bind pick a free one; getsockname then tells which.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    // The socket address holds the port in network byte order.
    const quint16 port = ntohs(address.sin_port);
#endif
    return QStringLiteral("http://127.0.0.1:%1/%2").arg(port).arg(path);
}

} // namespace orvane::test
