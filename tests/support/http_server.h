#pragma once

#include "tests/support/child_process.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace orvane::test {

// The loopback test server (http_server.py, whose top lists its fault paths) serving `root` on a free
// port of 127.0.0.1, over TLS when given a certificate and key. Stopped by its pid when the object
// goes.
class TestHttpServer final {
    Q_DISABLE_COPY_MOVE(TestHttpServer)

public:
    explicit TestHttpServer(const QString& root);
    // Over TLS, with a PEM certificate and its key.
    TestHttpServer(const QString& root, const QString& certificate, const QString& key);
    ~TestHttpServer();

    quint16 port() const { return process_.port(); }
    // "http://127.0.0.1:<port>/" (https over TLS, `host` in place of 127.0.0.1) followed by `path`
    QString url(const QString& path = QString(), const QString& host = QStringLiteral("127.0.0.1")) const;
    // The paths requested so far, in order, as sent.
    QStringList requests() const;
    // The User-Agent of every request so far, in order.
    QStringList userAgents() const;
    // The Range header of every request so far ("" when it had none), in order.
    QStringList ranges() const;
    // Bytes of file content sent in the answers to the requests so far, once each has gone out (whole or
    // cut; waits up to 5 s for the last ones).
    qint64 bytesSent() const;
    // Bytes of file content sent in each answer that has gone out so far, in the order they ended; no
    // wait. An answer still being sent is not among them.
    QList<qint64> answersSent() const;

private:
    QString logPath_;
    bool tls_ = false;
    ServerProcess process_;
};

// An address on which nothing listens.
QString UnreachableUrl(const QString& path = QString());

} // namespace orvane::test
