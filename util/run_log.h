#pragma once

#include "util/unique_fd.h"

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace orvane {

// What one run of the launcher did, in a file per game folder in the state folder: `<name>.log` is this
// run, `<name>.1.log` the one before, up to `<name>.4.log`; an older one is removed. Every line is
// "<local time, ISO 8601 with milliseconds> <text>" and reaches the system before write() returns, so
// a crash loses nothing written. URL credentials and the registered secrets never reach the file.
// The program's main owns the log and hands it to whoever writes; any thread may write.
class RunLog final {
public:
    // earlier runs kept beside this one's
    static constexpr int KeptRuns = 4;
    // a run that writes more (a server that keeps the launcher retrying) stops its log here
    static constexpr qint64 DefaultSizeLimit = 32 * 1024 * 1024;
    // a longer line is cut here
    static constexpr qsizetype MaxLineLength = 4000;

    // A log that writes nowhere, for a run whose file could not be made.
    RunLog() = default;
    // Moves the earlier runs' files along and starts `<folder>/<name>.log`, readable by its owner only.
    // `folder` must exist. Only one process may use a name at a time: take the game folder's instance
    // lock first. Throws IoError when the file cannot be made.
    RunLog(const QString& folder, const QString& name, qint64 sizeLimit = DefaultSizeLimit);
    Q_DISABLE_COPY_MOVE(RunLog)

    bool isOpen() const { return fd_.valid(); }
    // this run's file; empty when the log writes nowhere
    const QString& path() const { return path_; }

    // A text that must never be written (a proxy password): from now on replaced by "***".
    void addSecret(const QString& secret);

    // One line; control characters are written as escapes ("\n", "\x1b"), so one call is one line. A line
    // that cannot be written is dropped: the log never stops the launcher.
    void write(const QString& text);
    // "request: <url> status <status> bytes <bytes>"
    void request(const QString& url, int status, qint64 bytes);

private:
    mutable QMutex mutex_;
    UniqueFd fd_{-1};
    QString path_;
    QStringList secrets_;
    qint64 sizeLimit_ = 0;
    qint64 written_ = 0;
    bool full_ = false;
};

// `text` with the credentials of every URL in it ("scheme://user:password@host") replaced by "***":
// everything between "://" and the last "@" before the end of the address's authority ("/", "?", "#",
// a blank or a control character).
QString RedactUrlCredentials(const QString& text);

// The passwords in proxy settings ("[scheme://]user:password@host[:port]", as http_proxy and its kin
// hold them), each as written and percent-decoded when that differs. Settings without one give none.
QStringList ProxyPasswords(const QStringList& proxySettings);

} // namespace orvane
