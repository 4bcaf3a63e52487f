#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstdint>
#include <optional>

namespace orvane::publish {

// The publisher's own record, in the update folder, of each game file as the last build saw it: its
// size and modification time (ns) with the CRC-32 the manifest published for it. A file found again
// with the same size and time keeps that CRC-32 without being read, as rsync trusts size and time by
// default. Never named by a manifest, so never uploaded and never swept as a stray.
extern const QString ScanStateName;

struct ScannedFile {
    qint64 size = 0;
    qint64 modifiedNs = 0; // since 1970
    QString crc;           // in decimal, as the manifest writes it

    bool operator==(const ScannedFile&) const = default;
};

struct ScanState {
    QString gameDir;                   // the canonical game folder the record is of, ending in "/"
    QHash<QString, ScannedFile> files; // by path relative to the game folder, "/" separators

    bool operator==(const ScanState&) const = default;
};

// Reads a record (written by an earlier build, or by anyone: the folder is not trusted). A first line
// other than the format's, or a game folder line missing, gives no record; lines that do not parse are
// dropped, and a path listed twice keeps its first line.
std::optional<ScanState> ParseScanState(const QByteArray& text);
QByteArray ScanStateText(const ScanState& state);

// Whether `path` can be a line of the record: not empty, no line break, no "\" separator.
bool IsScannablePath(const QString& path);

// The record of `outDir`, or none when it is missing, too large or of another format. Raises nothing.
std::optional<ScanState> ReadScanState(const QString& outDir);
// Puts `state` in place of the record at once. Raises Error when it cannot be written.
void WriteScanState(const QString& outDir, const ScanState& state);

} // namespace orvane::publish
