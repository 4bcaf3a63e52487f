/*
 * Reads and writes the scan record, a text with a format line, a game folder line and one line per
 * file. ReadScanState bounds the size and hands the bytes to ParseScanState; WriteScanState saves
 * what ScanStateText produces. A bad header voids the whole record, while a bad file line costs
 * only that line. IsScannablePath is applied in both directions, so a path that would break the
 * line format is neither written nor accepted.
 */
#include "tools/publish/build/scan_state.h"

#include "util/errors.h"

#include <QCoreApplication>
#include <QFile>
#include <QList>
#include <QSaveFile>

#include <algorithm>

namespace orvane::publish {

const QString ScanStateName = QStringLiteral(".orvane-scan");

namespace {

constexpr char FormatLine[] = "orvane-scan 1";
constexpr char GamePrefix[] = "game ";
// 100,000 files take about 7 MB; a record larger than this is not read
constexpr qint64 ScanStateBound = qint64(64) << 20;

// The largest qint64 has 19 digits, so longer texts are refused at once. The digit test keeps out
// signs and blanks, which toLongLong() could accept.
std::optional<qint64> NumberOf(QByteArrayView text) {
    if (text.isEmpty() || text.size() > 19 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    // A 19-digit number can still be too large, and `ok` is false then.
    return ok ? std::optional(value) : std::nullopt;
}

// the manifest's form: the CRC-32 in decimal
bool IsCrcText(QByteArrayView text) {
    const std::optional<qint64> value = NumberOf(text);
    // Writing the number back must give the same text, which refuses leading zeros: "007" would
    // come back as "7".
    return value && *value <= 0xFFFFFFFFll && QByteArray::number(*value) == text;
}

} // namespace

bool IsScannablePath(const QString& path) {
    return !path.isEmpty() && !path.contains(u'\n') && !path.contains(u'\r') && !path.contains(u'\\');
}

std::optional<ScanState> ParseScanState(const QByteArray& text) {
    // Each line ends in a line break, so a text without one at the end was cut short.
    if (!text.endsWith('\n'))
        return std::nullopt;
    const QList<QByteArray> lines = text.first(text.size() - 1).split('\n');
    if (lines.size() < 2 || lines[0] != FormatLine || !lines[1].startsWith(GamePrefix))
        return std::nullopt;
    ScanState state;
    // sizeof counts the closing zero of the literal, so 1 is taken off to skip just the 5
    // characters of "game ".
    state.gameDir = QString::fromUtf8(lines[1].mid(qsizetype(sizeof(GamePrefix) - 1)));
    if (state.gameDir.isEmpty() || !state.gameDir.endsWith(u'/') || state.gameDir.contains(u'\r'))
        return std::nullopt;
    for (qsizetype i = 2; i < lines.size(); ++i) {
        // "<size> <modified ns> <crc> <path>", the path last: it may hold spaces
        const QByteArray& line = lines[i];
        // Only the first three blanks separate fields: "12 500 99 my map.dat" gives size 12, time
        // 500, crc 99 and the path "my map.dat".
        const qsizetype first = line.indexOf(' ');
        const qsizetype second = first < 0 ? -1 : line.indexOf(' ', first + 1);
        const qsizetype third = second < 0 ? -1 : line.indexOf(' ', second + 1);
        if (third < 0)
            continue;
        const std::optional<qint64> size = NumberOf(QByteArrayView(line).first(first));
        const std::optional<qint64> modified =
            NumberOf(QByteArrayView(line).sliced(first + 1, second - first - 1));
        const QByteArrayView crc = QByteArrayView(line).sliced(second + 1, third - second - 1);
        const QByteArray pathBytes = line.mid(third + 1);
        const QString path = QString::fromUtf8(pathBytes);
        // Bytes that are not valid UTF-8 decode to replacement characters, so encoding the path
        // again gives other bytes and the line is dropped.
        if (!size || !modified || !IsCrcText(crc) || !IsScannablePath(path) || path.toUtf8() != pathBytes ||
            state.files.contains(path))
            continue;
        state.files.insert(path, {*size, *modified, QString::fromLatin1(crc.toByteArray())});
    }
    return state;
}

QByteArray ScanStateText(const ScanState& state) {
    QByteArray text = FormatLine;
    text += '\n';
    text += GamePrefix + state.gameDir.toUtf8() + '\n';
    QList<QString> paths = state.files.keys();
    // QHash has no fixed order; sorting makes equal states give equal bytes.
    std::sort(paths.begin(), paths.end());
    for (const QString& path : paths) {
        const ScannedFile& file = state.files[path];
        // A file whose time is unknown (-1) gets no line, since NumberOf would refuse the sign on
        // reading.
        if (!IsScannablePath(path) || file.size < 0 || file.modifiedNs < 0)
            continue;
        text += QByteArray::number(file.size) + ' ' + QByteArray::number(file.modifiedNs) + ' ' +
                file.crc.toLatin1() + ' ' + path.toUtf8() + '\n';
    }
    return text;
}

std::optional<ScanState> ReadScanState(const QString& outDir) {
    QFile file(outDir + ScanStateName);
    if (!file.open(QIODevice::ReadOnly) || file.size() > ScanStateBound)
        return std::nullopt;
    // One byte more than the bound is asked for, so a file that grew after the size test is still
    // noticed.
    const QByteArray text = file.read(ScanStateBound + 1);
    if (text.size() > ScanStateBound)
        return std::nullopt;
    return ParseScanState(text);
}

void WriteScanState(const QString& outDir, const ScanState& state) {
    // QSaveFile writes to a temporary file and puts it in place on commit(), so a failed write
    // leaves the earlier record as it was.
    QSaveFile file(outDir + ScanStateName);
    const QByteArray text = ScanStateText(state);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        throw Error(QCoreApplication::translate("Builder", "Cannot write %1: %2")
                        .arg(file.fileName(), file.errorString()));
}

} // namespace orvane::publish
