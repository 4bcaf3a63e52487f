/*
 * Runs a local storage server as a child process, and the publisher as another with matching keys
 * in its environment. The constructor blocks until the server has printed its port, so an object
 * that was constructed has a usable endpoint(). Both processes have their error output merged into
 * standard output, so the text handed to a failing test holds both streams.
 */
#include "tests/support/storage_server.h"

#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <stdexcept>

namespace orvane::test {

StorageServer::StorageServer() {
    const QString program = QStringLiteral(ORVANE_TESTS_DIR "/support/s3/node_modules/.bin/s3rver");
    if (!QFileInfo(program).isExecutable())
        throw std::runtime_error("s3rver is not installed: ./run deps installs it");
    process_.setProcessChannelMode(QProcess::MergedChannels);
    // Port 0 leaves the choice to the system, so the server's own output is the one place to learn
    // the port.
    process_.start(program,
                   {QStringLiteral("-d"), data_.path(), QStringLiteral("-a"), QStringLiteral("127.0.0.1"),
                    QStringLiteral("-p"), QStringLiteral("0"), QStringLiteral("--silent"),
                    QStringLiteral("--configure-bucket"), QStringLiteral("updates")});
    const QRegularExpression listening(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
    QString seen;
    // The 20 seconds apply to each wait, not to the whole loop. A server that exits early also
    // ends it, and what it printed goes into the exception.
    while (port_.isEmpty() && process_.waitForReadyRead(20000)) {
        seen += QString::fromUtf8(process_.readAll());
        if (const auto m = listening.match(seen); m.hasMatch())
            port_ = m.captured(1);
    }
    if (port_.isEmpty())
        throw std::runtime_error("s3rver did not start: " + seen.toStdString());
}

StorageServer::~StorageServer() {
    process_.kill();
    // The process should be gone before data_, destroyed after this body, removes the folder it
    // works in.
    process_.waitForFinished(5000);
}

int RunPublisher(const QStringList& arguments, QString& output) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("AWS_ACCESS_KEY_ID"), QString::fromLatin1(StorageServer::Key));
    environment.insert(QStringLiteral("AWS_SECRET_ACCESS_KEY"), QString::fromLatin1(StorageServer::Key));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(ORVANE_BIN_DIR "/orvane-publish"), arguments);
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        output = QStringLiteral("orvane-publish did not end within two minutes");
        return -1;
    }
    output = QString::fromUtf8(process.readAll());
    // A crashed process has no meaningful exit code, so it is reported as -1, as a timeout is;
    // `output` helps to tell them apart.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace orvane::test
