/*
 * Joins a game folder, a served folder with its HTTP server and an update session into one
 * fixture, and records what the session signals. A test publishes archives, writes a manifest
 * naming them, then runs a launch pass or a full check, which returns when the session reports its
 * end. The end is noticed through the record's count of finished passes. The session is created
 * from config at its first use, so settings belong in config before that.
 */
#include "tests/support/pass_support.h"

#include "tests/support/archives.h"
#include "tests/support/test_data.h"
#include "util/paths.h"
#include "util/runfile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace orvane::test {

// Each signal updates the latest values and also adds a text such as "busy:1" or "file:3/10" to
// one shared list, so that a test can check the order across different signals. Listening twice to
// one session would record everything twice.
void SessionRecord::listen(UpdateSession& session) {
    connect(&session, &UpdateSession::statusChanged, this, [this](const QString& text, bool error) {
        status = text;
        statusIsError = error;
        calls << QStringLiteral("status:") + text;
    });
    connect(&session, &UpdateSession::detailChanged, this, [this](const QString& text, bool error) {
        detail = text;
        detailIsError = error;
        calls << QStringLiteral("detail:") + text;
    });
    connect(&session, &UpdateSession::busyChanged, this, [this](bool now) {
        busy = now;
        calls << QStringLiteral("busy:%1").arg(int(now));
    });
    connect(&session, &UpdateSession::fileProgress, this, [this](qint64 done, qint64 total) {
        calls << QStringLiteral("file:%1/%2").arg(done).arg(total);
    });
    connect(&session, &UpdateSession::totalProgress, this, [this](qint64 done, qint64 total) {
        calls << QStringLiteral("total:%1/%2").arg(done).arg(total);
    });
    connect(&session, &UpdateSession::selfUpdateStarted, this, [this] {
        selfUpdateShown = true;
        calls << QStringLiteral("selfupdate");
    });
    // The result is stored before the count goes up, because WaitForPass reads it as soon as the
    // count has moved.
    connect(&session, &UpdateSession::passFinished, this, [this](const PassResult& last) {
        result = last;
        ++finished;
        calls << QStringLiteral("finished");
    });
}

// Include the colon in the prefix to pick one kind of signal: "total:" finds "total:5/10". The
// order of the calls is kept.
QStringList SessionRecord::callsStartingWith(const QString& prefix) const {
    QStringList found;
    for (const QString& call : calls) {
        if (call.startsWith(prefix))
            found << call;
    }
    return found;
}

PassFixture::PassFixture() {
    config.gameDir = game.path();
    config.updatesUrl = server.url();
    config.userAgent = QStringLiteral("orvane-test");
    config.launcherName = QStringLiteral("orvane");
#ifdef Q_OS_WIN
    // the command interpreter, as the launcher runs its restart script there
    config.scriptRunner = ScriptRunnerPath();
#else
    config.scriptRunner = QStringLiteral(ORVANE_BIN_DIR "/orvane-script");
#endif
    // Inside the test's own game folder, so the hosts file of the machine is not the one in use.
    config.hostsFile = game.file(QStringLiteral("etc/hosts"));
    // the same attempts as a player's launcher makes, without a player's patience between them
    config.transfers.retry.firstDelayMs = 10;
}

PassFixture::~PassFixture() = default;

UpdateSession& PassFixture::session() {
    // The record is connected before the caller gets the session, so it sees the signals of the
    // very first pass.
    if (!session_) {
        session_ = std::make_unique<UpdateSession>(config);
        record.listen(*session_);
    }
    return *session_;
}

// The next call of session() builds a new one. The record is not cleared: its count and calls
// carry on across sessions.
void PassFixture::CloseSession() {
    session_.reset();
    QFile::remove(game.file(QStringLiteral("updates.lst")));
}

// Checksum and size in the returned entry come from `content`, even when `archived` puts other
// bytes into the archive; that is how a test serves an archive that does not match its entry. For
// "data\a.bin" with "hello" and flag c, the entry ends in "|5|c" and the archive is
// "data/a.bin.7z". Nothing is listed until the entry is passed to WriteManifest.
QString PassFixture::Publish(const QString& path, const QByteArray& content, QChar flag,
                             const std::optional<QByteArray>& archived) {
    const QString archive = served.file(QString(path).replace(u'\\', u'/') + QStringLiteral(".7z"));
    QDir().mkpath(QFileInfo(archive).absolutePath());
    WriteArchive(archive, {{FileNamePart(path), archived.value_or(content)}});
    return QStringLiteral("%1|%2|%3|%4").arg(path, Crc(content)).arg(content.size()).arg(flag);
}

void PassFixture::WriteManifest(const QStringList& entries, const QString& extra) {
    WriteFile(served.file(QStringLiteral("updates.lst")), ManifestText(entries, extra));
}

// `before` is the count from before the pass was started: with 2, this returns once it reaches 3.
// A count above it also means that the result is set, so it can be dereferenced.
PassResult PassFixture::WaitForPass(int before, int timeoutMs) {
    if (!WaitUntil([&] { return record.finished > before; }, timeoutMs))
        throw std::runtime_error("the pass did not end");
    return *record.result;
}

PassResult PassFixture::RunLaunchPass(int timeoutMs) {
    // Taken before the start, so that a pass ending within the start call is still noticed.
    const int before = record.finished;
    session().startLaunchPass();
    return WaitForPass(before, timeoutMs);
}

PassResult PassFixture::RunFullCheck(int timeoutMs) {
    const int before = record.finished;
    session().startFullCheck();
    return WaitForPass(before, timeoutMs);
}

// Repeated requests stay in the list, so a retried download shows up more than once.
QStringList PassFixture::ArchiveRequests() const {
    QStringList archives;
    for (const QString& path : server.requests()) {
        if (path.endsWith(QStringLiteral(".7z")))
            archives.append(path);
    }
    return archives;
}

QStringList PassFixture::Leftovers(const QStringList& expected) const {
    QStringList found;
    // Hidden entries and folders are included, so an empty folder left behind is found too.
    QDirIterator it(game.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = it.next().mid(game.path().size());
        // the launcher's own records beside the game's files
        if (!expected.contains(name) && name != QStringLiteral("updates.lst") &&
            name != QStringLiteral("orvane-release.floor") && name != QStringLiteral("orvane-keys.floor"))
            found << name;
    }
    // The iterator promises no order; sorting makes the list comparable.
    found.sort();
    return found;
}

// Numbers the entries from 1, so two of them give fcount=2, F1 and F2. `extra` follows as it is:
// lines before its first section header still belong to [files].
QByteArray ManifestText(const QStringList& entries, const QString& extra) {
    QString text = QStringLiteral("[files]\nfcount=%1\n").arg(entries.size());
    for (int i = 0; i < entries.size(); ++i)
        text += QStringLiteral("F%1=%2\n").arg(i + 1).arg(entries[i]);
    return (text + extra).toUtf8();
}

} // namespace orvane::test
