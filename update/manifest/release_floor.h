#pragma once

#include "update/manifest/floor_copies.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace orvane {

// The lowest release a launcher with keys still takes: the signed release it accepted last. A record of
//   "orvane-release-floor 1\nserial <decimal>\nsha256 <64 hex>\nsigned <0|1>\n"
// where sha256 is that of the release's signed message: a list with the same serial is taken again only
// as the very same bytes, so nobody can replay an older list that was once signed under that serial.
struct ReleaseFloor {
    // the game folder's copy, among the launcher's reserved names
    static constexpr char FileName[] = "orvane-release.floor";

    qint64 serial = 0;
    QByteArray sha256;          // lower-case hex; empty for a serial kept by an earlier launcher
    bool signedRelease = false; // the release was signed: a list without a signature is refused after it

    QByteArray text() const;
    // None unless `text` is exactly such a record.
    static std::optional<ReleaseFloor> parse(QByteArrayView text);
    // Whether a release with `serial` whose signed message has the SHA-256 `sha256` (hex) is not below.
    bool admits(qint64 serial, QByteArrayView sha256) const;

    bool operator==(const ReleaseFloor&) const = default;
};

// An update folder's address in one spelling, so that another spelling of the same folder finds its
// floor: scheme and host in lower case, the scheme's default port dropped, "." and ".." resolved,
// runs of "/" in the path folded, ending in "/". A text that is no absolute address is returned as is.
QString NormalisedUpdateAddress(const QString& url);

// Where the floors of one game folder and update address are kept: in the user's state folder under
// the normalised address ("release-<16 hex of its SHA-256>.floor") and in the game folder itself
// (FileName), so that a new state folder or a copy of the game folder still has one. Both are small,
// 0600, replaced whole and never read or written through a link; one that cannot be read counts as
// none. An empty folder name leaves that place out.
class ReleaseFloors final {
public:
    ReleaseFloors(QString stateDir, QString gameDir, const QString& updatesUrl);

    // Every floor that applies, the serial kept by earlier launchers (by the address as spelled) too.
    std::vector<ReleaseFloor> current() const;
    // The highest serial among them; none when there is no floor.
    std::optional<qint64> highestSerial() const;
    // After a release was accepted: `floor` in both places, each written only when it differs from the
    // readable record there (a link or anything else at the name is replaced, never followed). Raises
    // IoError, after trying both, when one cannot be written.
    void raise(const ReleaseFloor& floor) const;

    const QString& statePath() const { return copies_.statePath(); }
    const QString& gamePath() const { return copies_.gamePath(); }

private:
    FloorCopies copies_;
    QString updatesUrl_;
};

} // namespace orvane
