#pragma once

#include "update/crypto/ed25519.h"
#include "update/net/transfers.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <vector>

namespace orvane {

class PassReporter;
class RunLog;

// Where a session works and whom it asks.
struct SessionConfig {
    QString gameDir;      // the launcher's folder, ending in "/": base of the manifest and the game's files
    QString updatesUrl;   // the update folder's address, ending in "/"
    QString userAgent;    // sent with every request: the launcher's file name
    QString launcherName; // the running launcher's own file name, the only one a self-update may replace
    QString scriptRunner; // the program that runs the restart script
    QString hostsFile;    // the hosts file a full check may redirect
    QStringList mirrors;  // more update folders with the same content, each ending in "/", asked in order
    TransferSettings transfers;
    RunLog* log = nullptr; // where each request, entry and error is recorded; none when null
    // The keys the update list must be signed by (the build's own, which the program passes); none: the
    // list is used unsigned.
    std::vector<PublicKey> updateKeys;
    QString stateDir; // the user's state folder: the highest release accepted from each update folder
    // A full check asks for the list again once the one the launch pass read is older than this: a
    // release may have been published since.
    std::chrono::milliseconds manifestMaxAge = std::chrono::minutes(5);
};

enum class PassKind { Launch, FullCheck };

// An entry that a pass could not bring up to date, and why.
struct FailedEntry {
    QString name; // the file's name as the status line shows it, or the manifest key when there is none
    QString reason;
};

struct PassResult {
    PassKind kind = PassKind::Launch;
    bool stopped = false;        // the session was stopped: the window is closing
    QString error;               // a step that ended the pass before its files (shown in an error box)
    QList<FailedEntry> failures; // every entry that failed, in manifest order
    QStringList notes;           // what the pass left alone on purpose (a self entry for another program)
};

// What every step of a pass works with: the session's settings, the window's stop request, and where it
// reports. One per pass, on the pass's thread; the steps call it from there alone.
struct PassContext {
    const SessionConfig& config;
    const std::atomic<bool>& stop;
    PassReporter& reporter;

    // A line of the run log, when the session keeps one.
    void log(const QString& line) const;
    // A list verified by a key makes every entry's signed hashes compulsory.
    bool hashesRequired() const { return !config.updateKeys.empty(); }
    // One file through a transfer queue of one request, with the retries, mirrors, resume rules, bounds
    // and causes of every other transfer; the file gauge runs to `gaugeTotal`, each attempt is recorded.
    TransferOutcome fetchOne(TransferRequest file, const QStringList& bases, qint64 gaugeTotal) const;
    // Records the attempts a transfer made.
    void record(const TransferOutcome& outcome) const;
};

// Why a transfer that the window did not stop did not complete. A request the transfer thread left
// without an outcome counts as failed: only the window's stop ends a pass early without a word.
QString CauseOf(const TransferOutcome& outcome);

} // namespace orvane

Q_DECLARE_METATYPE(orvane::PassResult)
