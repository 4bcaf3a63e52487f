#pragma once

#include "tests/support/child_process.h"

#include <QString>
#include <QStringList>

namespace orvane::test {

// The loopback test server (http_server.py) serving `root`, on a free port of 127.0.0.1. Stopped by its
// pid when the object goes.
class TestHttpServer final {
    Q_DISABLE_COPY_MOVE(TestHttpServer)

public:
    explicit TestHttpServer(const QString& root);
    ~TestHttpServer();

    quint16 port() const { return process_.port(); }
    // "http://127.0.0.1:<port>/" followed by `path`
    QString url(const QString& path = QString()) const;
    // The paths requested so far, in order.
    QStringList requests() const;
    // The User-Agent of every request so far, in order.
    QStringList userAgents() const;

private:
    QString logPath_;
    ServerProcess process_;
};

// An address on which nothing listens.
QString UnreachableUrl(const QString& path = QString());

} // namespace orvane::test
