#pragma once

#include "update/crypto/ed25519.h"
#include "update/manifest/manifest.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <vector>

namespace orvane::publish {

class BuildProgress;

// Where the archives named by a manifest are found: a local update folder or a server.
class ArchiveSource {
public:
    virtual ~ArchiveSource() = default;
    // A local file holding the archive at `relative` ("/" separators, ".7z" included), at most
    // `maxBytes` long when fetched. Returns an empty text and sets `why` when there is none; raises
    // StoppedError when stopped.
    virtual QString fetch(const QString& relative, qint64 maxBytes, QString& why) = 0;
    // Whether history/ may be kept from players: a server set up as the guide says answers 404 for it,
    // so a patch is then checked by its own size and SHA-256 alone.
    virtual bool historyMayBeHidden() const { return false; }
};

// The manifest in a local folder, an http(s) address of one, or a manifest file. Raises Error for an
// address of another kind, or when the manifest cannot be fetched at all. Fetched files go to a
// temporary folder that goes with the object, on every way out.
struct CheckTarget {
    QString manifestFile;
    std::unique_ptr<ArchiveSource> archives;
    QString manifestProblem;         // e.g. the server answered 404 for the manifest: nothing to read
    QString scratchDir;              // the temporary download folder, ending in "/"; empty for a local one
    std::shared_ptr<void> keepAlive; // owns it
};

// The archives of the target's manifest at another update folder's address (a mirror), fetched into
// the target's temporary folder.
std::unique_ptr<ArchiveSource> MirrorArchives(const CheckTarget& target, const QString& mirrorUrl,
                                              const std::atomic<bool>* stop = nullptr);
CheckTarget OpenCheckTarget(const QString& folderUrlOrFile, const std::atomic<bool>* stop = nullptr);

struct CheckedEntry {
    QString key;  // "F3", "IAM" for the self entry, "R2" for a removed one
    QString list; // "start-up", "full check", "neither", "self" or "removed"
    QString path; // as the launcher reads it, empty when it cannot
    QStringList problems;
};

struct CheckReport {
    std::vector<CheckedEntry> entries;
    QStringList problems; // of the manifest as a whole
    QStringList warnings; // what will become a problem soon (an expiry close at hand)
    QString hosts;        // what the full check does to the hosts file
    QString release;      // serial, expiry and signatures in a line
    QStringList keyList;  // the key list that vouched for the signer: its serial and root, each key's expiry
    bool clean() const;
};

// Reads the manifest the way the launcher does and lists every problem the launcher would meet; with
// `keys`, as a launcher built with them (signature, release and expiry at `now`), and every archive and
// the file it holds against their signed size and SHA-256 whenever the list gives them. `progress` hears
// of each archive checked (the entry's size as its bytes); raises StoppedError once `stop` is set.
CheckReport CheckManifest(const QString& manifestFile, ArchiveSource& archives,
                          const std::vector<PublicKey>& keys = {}, BuildProgress* progress = nullptr,
                          const std::atomic<bool>* stop = nullptr,
                          const QDateTime& now = QDateTime::currentDateTimeUtc());

// Applies every patch the manifest lists to the version it names, taken from the update folder's
// history, and adds a problem for each one that does not rebuild its entry's signed file.
void CheckPatches(const Manifest& manifest, ArchiveSource& archives, CheckReport& report);

// The update folders besides the primary one that hold the same archives for the same manifest: the
// manifest's [mirrors]. Each one listed here is checked like the primary folder.
QStringList MirrorAddresses(const QString& manifestFile);

} // namespace orvane::publish
