#pragma once

#include "update/manifest/floor_copies.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace orvane {

// The lowest key list a launcher still takes from an update folder, and the lists that announced the
// root keys it trusts besides its own. A record of
//   "orvane-key-floor 1\nserial <decimal>\nsha256 <64 hex>\n" and "announced <base64>\n" lines
// where sha256 is that of the accepted list's signed message (a list with the same serial is taken again
// only as the very same bytes) and each announced line holds a whole signed key list that named a
// successor root. Those lists are verified again each time they are read, from the launcher's own roots
// on: a record anyone could write can hold back a root, never add one.
struct KeyListFloor {
    // the game folder's copy, among the launcher's reserved names
    static constexpr char FileName[] = "orvane-keys.floor";
    static constexpr qint64 RecordBound = qint64(256) << 10;

    qint64 serial = 0;
    QByteArray sha256;               // lower-case hex
    QList<QByteArray> announcements; // key lists as they were accepted, oldest first

    QByteArray text() const;
    // None unless `text` is exactly such a record.
    static std::optional<KeyListFloor> parse(QByteArrayView text);
    // Whether a key list with `serial` whose signed message has the SHA-256 `sha256` (hex) is not below.
    bool admits(qint64 serial, QByteArrayView sha256) const;

    bool operator==(const KeyListFloor&) const = default;
};

// Where the key list floors of one game folder and update address are kept, as the release floors are:
// "keys-<16 hex of the normalised address's SHA-256>.floor" in the state folder and FileName in the game
// folder; small, 0600, replaced whole, never read or written through a link. An empty folder name leaves
// that place out.
class KeyListFloors final {
public:
    KeyListFloors(QString stateDir, QString gameDir, const QString& updatesUrl);

    // Every floor that can be read.
    std::vector<KeyListFloor> current() const;
    // `floor` in both places, each written only when it differs from the record there. Raises IoError,
    // after trying both, when one cannot be written.
    void raise(const KeyListFloor& floor) const;

    const QString& statePath() const { return copies_.statePath(); }
    const QString& gamePath() const { return copies_.gamePath(); }

private:
    FloorCopies copies_;
};

} // namespace orvane
