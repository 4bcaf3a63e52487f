#pragma once

#include "tests/support/http_server.h"
#include "tests/support/testutil.h"
#include "update/pass/update_session.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace orvane::test {

// Everything a session tells the window, in order, as text:
//   "status:<text>", "detail:<text>", "busy:<0|1>", "file:<done>/<total>", "total:<done>/<total>",
//   "selfupdate", "finished". Also the state a window would show.
class SessionRecord final : public QObject {
    Q_OBJECT
public:
    void listen(UpdateSession& session);

    QStringList calls;
    QStringList callsStartingWith(const QString& prefix) const;
    QString status = QStringLiteral("... Loading ...");
    bool statusIsError = false;
    QString detail;
    bool detailIsError = false;
    bool busy = false;
    bool selfUpdateShown = false;
    int finished = 0;
    std::optional<PassResult> result; // the last pass's
};

// A game folder, an update folder served on 127.0.0.1, and an UpdateSession over them as the main
// window drives it. The session is made on first use from `config`.
class PassFixture {
public:
    PassFixture();
    virtual ~PassFixture();
    Q_DISABLE_COPY_MOVE(PassFixture)

    // Puts `path`'s archive on the server (holding `archived`, by default `content`, under the entry's
    // file name) and returns the manifest entry for `content`.
    QString Publish(const QString& path, const QByteArray& content, QChar flag = u'c',
                    const std::optional<QByteArray>& archived = std::nullopt);
    // The manifest on the server: `entries` as F1, F2, ... under [files], followed by `extra`.
    void WriteManifest(const QStringList& entries, const QString& extra = {});
    void UseUpdatesUrl(const QString& url) { config.updatesUrl = url; }

    UpdateSession& session();
    // Ends this run as the window's close does (stop, wait, the manifest deleted); the next session()
    // is a fresh run of the launcher.
    void CloseSession();
    // Start a pass and process events until it has reported its end; raise when it did not in time.
    PassResult RunLaunchPass(int timeoutMs = 20000);
    PassResult RunFullCheck(int timeoutMs = 20000);

    QString Local(const QString& relative) const { return game.file(relative); }
    // The archives among the paths the server was asked for, in order.
    QStringList ArchiveRequests() const;
    // Names in the game folder that are neither given nor the manifest: leftovers of a failed step.
    QStringList Leftovers(const QStringList& expected) const;

    TempDir game;
    TempDir served;
    TestHttpServer server{served.path()};
    SessionConfig config;
    SessionRecord record;

private:
    PassResult WaitForPass(int before, int timeoutMs);
    std::unique_ptr<UpdateSession> session_;
};

// A manifest listing `entries` as F1, F2, ... under [files], followed by `extra`.
QByteArray ManifestText(const QStringList& entries, const QString& extra = {});

} // namespace orvane::test
