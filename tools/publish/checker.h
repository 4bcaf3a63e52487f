#pragma once

#include "update/ed25519.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace orvane::publish {

// Where the archives named by a manifest are found: a local update folder or a server.
class ArchiveSource {
public:
    virtual ~ArchiveSource() = default;
    // A local file holding the archive at `relative` ("/" separators, ".7z" included). Returns an
    // empty text and sets `why` when there is none.
    virtual QString fetch(const QString& relative, QString& why) = 0;
};

// The manifest in a local folder, an http(s) address of one, or a manifest file. Raises Error for an
// address of another kind, or when the manifest cannot be fetched at all.
struct CheckTarget {
    QString manifestFile;
    std::unique_ptr<ArchiveSource> archives;
    QString manifestProblem;         // e.g. the server answered 404 for the manifest
    std::shared_ptr<void> keepAlive; // temporary download folder
};
CheckTarget OpenCheckTarget(const QString& folderUrlOrFile);

struct CheckedEntry {
    QString key;  // "F3", or "IAM" for the self entry
    QString list; // "start-up", "full check", "neither" or "self"
    QString path; // as the launcher reads it, empty when it cannot
    QStringList problems;
};

struct CheckReport {
    std::vector<CheckedEntry> entries;
    QStringList problems; // of the manifest as a whole
    QString hosts;        // what the full check does to the hosts file
    QString release;      // serial, expiry and signatures in a line
    bool clean() const;
};

// Reads the manifest the way the launcher does and lists every problem the launcher would meet; with
// `keys`, as a launcher built with them (signature, release and expiry at `now`), and every archive and
// the file it holds against their signed size and SHA-256 whenever the list gives them.
CheckReport CheckManifest(const QString& manifestFile, ArchiveSource& archives,
                          const std::vector<PublicKey>& keys = {},
                          const QDateTime& now = QDateTime::currentDateTimeUtc());

} // namespace orvane::publish
