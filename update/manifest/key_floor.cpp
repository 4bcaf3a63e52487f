/*
 * Turns a key list floor into its text record and back, and keeps that record in the two places
 * FloorCopies names. current() returns the floors it can read, and admits() compares a key list
 * with one of them, so a caller has to ask each floor. raise() replaces a differing record without
 * comparing serials, so choosing the new floor is left to the caller.
 */
#include "update/manifest/key_floor.h"

#include "update/crypto/sha256.h"
#include "update/manifest/release_floor.h"
#include "update/manifest/small_file.h"

namespace orvane {

namespace {

constexpr QByteArrayView Magic = "orvane-key-floor 1";

std::optional<KeyListFloor> ReadFloor(const QString& path) {
    if (path.isEmpty())
        return std::nullopt;
    const std::optional<QByteArray> bytes = ReadSmallRegularFile(path, KeyListFloor::RecordBound);
    return bytes ? KeyListFloor::parse(*bytes) : std::nullopt;
}

} // namespace

QByteArray KeyListFloor::text() const {
    QByteArray text =
        Magic.toByteArray() + "\nserial " + QByteArray::number(serial) + "\nsha256 " + sha256 + '\n';
    // Base64 keeps a list's own line ends out of the record, which is split at LF when read.
    for (const QByteArray& list : announcements)
        text += "announced " + list.toBase64() + '\n';
    return text;
}

std::optional<KeyListFloor> KeyListFloor::parse(QByteArrayView text) {
    if (text.size() > RecordBound || !text.endsWith('\n'))
        return std::nullopt;
    const QList<QByteArray> lines = text.first(text.size() - 1).toByteArray().split('\n');
    if (lines.size() < 3 || lines[0] != Magic)
        return std::nullopt;
    const std::optional<QByteArray> serial = RecordField(lines[1], "serial");
    const std::optional<QByteArray> sha = RecordField(lines[2], "sha256");
    if (!serial || !sha || !IsSha256Hex(*sha))
        return std::nullopt;
    KeyListFloor floor;
    bool ok = false;
    floor.serial = serial->toLongLong(&ok);
    if (!ok || floor.serial < 0 || *serial != QByteArray::number(floor.serial))
        return std::nullopt;
    floor.sha256 = *sha;
    for (qsizetype i = 3; i < lines.size(); ++i) {
        const std::optional<QByteArray> list = RecordField(lines[i], "announced");
        if (!list)
            return std::nullopt;
        const auto decoded = QByteArray::fromBase64Encoding(*list, QByteArray::AbortOnBase64DecodingErrors);
        // The decoded bytes must encode to the same text: "QR==" would come back as "QQ==" and is
        // refused.
        if (!decoded || decoded.decoded.isEmpty() || decoded.decoded.toBase64() != *list)
            return std::nullopt;
        floor.announcements.append(decoded.decoded);
    }
    return floor;
}

bool KeyListFloor::admits(qint64 listSerial, QByteArrayView listSha256) const {
    // With a floor at serial 7, serial 8 passes whatever its hash, 6 fails, and 7 passes with the
    // same hash.
    if (listSerial != serial)
        return listSerial > serial;
    return listSha256 == sha256;
}

KeyListFloors::KeyListFloors(QString stateDir, QString gameDir, const QString& updatesUrl)
    : copies_(std::move(stateDir), gameDir, updatesUrl, u"keys-", QLatin1StringView(KeyListFloor::FileName)) {
}

std::vector<KeyListFloor> KeyListFloors::current() const {
    std::vector<KeyListFloor> floors;
    for (const QString& path : {copies_.statePath(), copies_.gamePath()}) {
        if (std::optional<KeyListFloor> floor = ReadFloor(path))
            floors.push_back(std::move(*floor));
    }
    return floors;
}

void KeyListFloors::raise(const KeyListFloor& floor) const {
    // A missing or unreadable copy gives an empty optional, which equals no floor, so it is
    // written anew.
    copies_.write(floor.text(), [&floor](const QString& path) { return ReadFloor(path) == floor; });
}

} // namespace orvane
