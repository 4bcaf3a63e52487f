#pragma once

#include "tests/support/http_server.h"
#include "tests/support/recording_surface.h"
#include "update/state.h"
#include "tests/support/test_data.h"
#include "tests/support/testutil.h"
#include "update/updater.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace orvane::test {

// A game folder, an update folder served by a TestHttpServer, and an Updater driven through a recording
// control surface, as the main window drives it.
class PassFixture {
public:
    PassFixture();
    virtual ~PassFixture();
    Q_DISABLE_COPY_MOVE(PassFixture)

    // Puts `path`'s archive (holding `content` under the file's name) on the server; returns its entry.
    QString Publish(const QString& path, const QByteArray& content, QChar flag = u'c');
    void WriteManifest(const QStringList& entries, const QString& extra = {});
    void UseUpdatesUrl(const QString& url) { (*state.SettingsList)[1] = url; }

    void RunLaunchPass();
    void RunFullCheck();
    QString Local(const QString& relative) const { return game.file(relative); }
    // Names in the game folder that are neither given nor the manifest: leftovers of a failed step.
    QStringList Leftovers(const QStringList& expected) const;

    TempDir game;
    TempDir served;
    TestHttpServer server{served.path()};
    SharedState state;
    RecordingSurface surface;
    std::unique_ptr<Updater> updater;
};

} // namespace orvane::test
