/*
 * Keeps the record of the last accepted release and answers whether another release may follow it.
 * ReleaseFloors reads the copies in the state and game folders plus the serial record of earlier
 * launchers, and hands them out as separate floors for the caller to check one by one. Writing
 * goes through FloorCopies, with ReleaseFloor::text and parse as the two directions of the same
 * format.
 */
#include "update/manifest/release_floor.h"

#include "update/crypto/sha256.h"
#include "update/manifest/release_serials.h"
#include "update/manifest/small_file.h"

#include <QList>
#include <QUrl>

#include <algorithm>

namespace orvane {

namespace {

constexpr QByteArrayView Magic = "orvane-release-floor 1";
// four short lines; anything longer is not a record
constexpr qint64 RecordBound = 256;

std::optional<ReleaseFloor> ReadFloor(const QString& path) {
    if (path.isEmpty())
        return std::nullopt;
    const std::optional<QByteArray> bytes = ReadSmallRegularFile(path, RecordBound);
    return bytes ? ReleaseFloor::parse(*bytes) : std::nullopt;
}

} // namespace

QByteArray ReleaseFloor::text() const {
    return Magic.toByteArray() + "\nserial " + QByteArray::number(serial) + "\nsha256 " + sha256 +
           "\nsigned " + (signedRelease ? "1" : "0") + '\n';
}

std::optional<ReleaseFloor> ReleaseFloor::parse(QByteArrayView text) {
    if (text.size() > RecordBound || !text.endsWith('\n'))
        return std::nullopt;
    // The final newline is cut off first, so a proper record splits into exactly four parts and an
    // extra blank line at the end makes five and is refused.
    const QList<QByteArray> lines = text.first(text.size() - 1).toByteArray().split('\n');
    if (lines.size() != 4 || lines[0] != Magic)
        return std::nullopt;
    const std::optional<QByteArray> serial = RecordField(lines[1], "serial");
    const std::optional<QByteArray> sha = RecordField(lines[2], "sha256");
    const std::optional<QByteArray> isSigned = RecordField(lines[3], "signed");
    if (!serial || !sha || !IsSha256Hex(*sha) || !isSigned || (*isSigned != "0" && *isSigned != "1"))
        return std::nullopt;
    ReleaseFloor floor;
    bool ok = false;
    floor.serial = serial->toLongLong(&ok);
    // one spelling of the number only, so that a record reads back to the same bytes
    if (!ok || floor.serial < 0 || *serial != QByteArray::number(floor.serial))
        return std::nullopt;
    floor.sha256 = *sha;
    floor.signedRelease = *isSigned == "1";
    return floor;
}

bool ReleaseFloor::admits(qint64 releaseSerial, QByteArrayView releaseSha256) const {
    if (releaseSerial != serial)
        return releaseSerial > serial;
    // Same serial: a floor without a digest cannot compare content and admits it.
    return sha256.isEmpty() || releaseSha256 == sha256;
}

QString NormalisedUpdateAddress(const QString& url) {
    QUrl address(url.trimmed(), QUrl::StrictMode);
    if (!address.isValid() || address.isRelative() || address.host().isEmpty())
        return url;
    const QString scheme = address.scheme().toLower();
    address.setScheme(scheme);
    address.setHost(address.host().toLower());
    if ((scheme == QStringLiteral("http") && address.port() == 80) ||
        (scheme == QStringLiteral("https") && address.port() == 443))
        address.setPort(-1);
    // Runs of "/" are folded before the dot segments are resolved: "/a//b/../c" becomes
    // "/a/b/../c/" and then "/a/c/".
    QString path = address.path(QUrl::FullyEncoded);
    while (path.contains(QStringLiteral("//")))
        path.replace(QStringLiteral("//"), QStringLiteral("/"));
    if (!path.endsWith(u'/'))
        path += u'/';
    address.setPath(path, QUrl::StrictMode);
    return address.adjusted(QUrl::NormalizePathSegments).toString(QUrl::FullyEncoded);
}

ReleaseFloors::ReleaseFloors(QString stateDir, QString gameDir, const QString& updatesUrl)
    : copies_(std::move(stateDir), gameDir, updatesUrl, u"release-",
              QLatin1StringView(ReleaseFloor::FileName)),
      updatesUrl_(updatesUrl) {}

std::vector<ReleaseFloor> ReleaseFloors::current() const {
    std::vector<ReleaseFloor> floors;
    // A missing or malformed copy is skipped, so one good copy still counts when the other is
    // lost.
    for (const QString& path : {copies_.statePath(), copies_.gamePath()}) {
        if (std::optional<ReleaseFloor> floor = ReadFloor(path))
            floors.push_back(std::move(*floor));
    }
    if (!copies_.stateDir().isEmpty()) {
        // This floor has no digest and does not pin: at an earlier serial of 9 it refuses 8 and
        // admits 9 with any content. A full record at 9 still applies its own digest check.
        if (const std::optional<qint64> earlier = ReleaseSerials(copies_.stateDir()).highest(updatesUrl_))
            floors.push_back(ReleaseFloor{*earlier, {}, false});
    }
    return floors;
}

std::optional<qint64> ReleaseFloors::highestSerial() const {
    std::optional<qint64> highest;
    for (const ReleaseFloor& floor : current())
        highest = std::max(highest.value_or(floor.serial), floor.serial);
    return highest;
}

void ReleaseFloors::raise(const ReleaseFloor& floor) const {
    // An unreadable record compares unequal to the floor, so it is written anew.
    copies_.write(floor.text(), [&floor](const QString& path) { return ReadFloor(path) == floor; });
}

} // namespace orvane
