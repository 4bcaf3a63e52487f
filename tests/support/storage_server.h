#pragma once

#include "tests/support/testutil.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace orvane::test {

// s3rver (tests/support/s3, installed by ./run deps) on a free port of 127.0.0.1 with one bucket,
// "updates"; ended with the object.
class StorageServer final {
    Q_DISABLE_COPY_MOVE(StorageServer)

public:
    // The access key and secret it accepts.
    static constexpr const char* Key = "S3RVER";

    StorageServer();
    ~StorageServer();

    QString endpoint() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }
    // What a launcher is given as UpdatesUrl for what was pushed to "s3://updates/l2".
    QString updatesUrl() const { return endpoint() + QStringLiteral("/updates/l2/"); }

private:
    TempDir data_;
    QProcess process_;
    QString port_;
};

// Runs orvane-publish with `arguments` and the storage's keys in its environment, waits for it (up to
// two minutes) and returns its exit status; `output` gets what it printed.
int RunPublisher(const QStringList& arguments, QString& output);

} // namespace orvane::test
