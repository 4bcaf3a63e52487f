#include "tests/support/child_process.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>

#include <cstdio>
#include <stdexcept>
#include <string>

// The test under Wine asks tests/support/host_broker.py, which packaging/windows/wine_run.sh starts
// beside it, to start the servers and run 7zz on the host: this program can reach neither the host's
// interpreter nor its programs. The broker's address and token come in the environment.

namespace orvane::test {

namespace {

constexpr int ConnectMs = 5000;
// the broker gives a server 10 s to print its port, and a 7zz run 300 s; its refusal comes first
constexpr int PortMs = 15000;
constexpr int RunMs = 310000;
constexpr int StopMs = 5000;

std::unique_ptr<QTcpSocket> ConnectToBroker() {
    const QString address = qEnvironmentVariable("ORVANE_TEST_BROKER");
    const qsizetype colon = address.lastIndexOf(u':');
    bool ok = false;
    const quint16 port = colon > 0 ? address.mid(colon + 1).toUShort(&ok) : 0;
    if (!ok || port == 0)
        throw std::runtime_error(
            "no host broker in ORVANE_TEST_BROKER: packaging/windows/wine_run.sh starts one");
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(address.left(colon), port);
    if (!socket->waitForConnected(ConnectMs))
        throw std::runtime_error("cannot reach the host broker: " + socket->errorString().toStdString());
    return socket;
}

// Sends one request and returns the broker's answer; raises when it refused or did not answer in time.
QJsonObject Ask(QTcpSocket& socket, QJsonObject request, int timeoutMs) {
    request.insert(QStringLiteral("token"), qEnvironmentVariable("ORVANE_TEST_BROKER_TOKEN"));
    const QByteArray line = QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n';
    const QDeadlineTimer deadline(timeoutMs);
    if (socket.write(line) != line.size())
        throw std::runtime_error("cannot write to the host broker: " + socket.errorString().toStdString());
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
            throw std::runtime_error("cannot write to the host broker: " +
                                     socket.errorString().toStdString());
    }
    while (!socket.canReadLine()) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(int(deadline.remainingTime())))
            throw std::runtime_error("the host broker did not answer: " + socket.errorString().toStdString());
    }
    const QJsonObject answer = QJsonDocument::fromJson(socket.readLine()).object();
    if (answer.isEmpty())
        throw std::runtime_error("the host broker's answer does not parse");
    if (answer.contains(QStringLiteral("error")))
        throw std::runtime_error("the host broker refused: " +
                                 answer.value(QStringLiteral("error")).toString().toStdString());
    return answer;
}

} // namespace

int RunCommand(const QString& program, const QStringList& arguments, const QString& workingDirectory) {
    if (QFileInfo(program).fileName() != QStringLiteral("7zz")) {
        std::fprintf(stderr, "%s cannot run under Wine: 7zz is the one program the host broker runs\n",
                     qPrintable(program));
        return -1;
    }
    try {
        const std::unique_ptr<QTcpSocket> broker = ConnectToBroker();
        const QJsonObject answer = Ask(
            *broker,
            {{QStringLiteral("verb"), QStringLiteral("7zz")},
             {QStringLiteral("args"), QJsonArray::fromStringList(arguments)},
             {QStringLiteral("folder"), workingDirectory.isEmpty() ? QDir::currentPath() : workingDirectory}},
            RunMs);
        return answer.value(QStringLiteral("status")).toInt(-1);
    } catch (const std::runtime_error& error) {
        std::fprintf(stderr, "7zz: %s\n", error.what());
        return -1;
    }
}

ServerProcess::ServerProcess(const QString& script, const QStringList& arguments)
    : broker_(ConnectToBroker()) {
    const QJsonObject answer = Ask(*broker_,
                                   {{QStringLiteral("verb"), QStringLiteral("start")},
                                    {QStringLiteral("script"), QFileInfo(script).fileName()},
                                    {QStringLiteral("args"), QJsonArray::fromStringList(arguments)}},
                                   PortMs);
    id_ = answer.value(QStringLiteral("id")).toInt();
    const int port = answer.value(QStringLiteral("port")).toInt();
    if (id_ <= 0 || port <= 0 || port > 65535)
        throw std::runtime_error("the test server printed no port: " + script.toStdString());
    port_ = quint16(port);
}

ServerProcess::~ServerProcess() {
    // gone once the broker says so, as the Linux side reaps it; the broker also ends it when the
    // connection closes, whatever happened here
    try {
        Ask(*broker_, {{QStringLiteral("verb"), QStringLiteral("stop")}, {QStringLiteral("id"), id_}},
            StopMs);
    } catch (const std::runtime_error& error) {
        std::fprintf(stderr, "stopping the test server: %s\n", error.what());
    }
}

} // namespace orvane::test
