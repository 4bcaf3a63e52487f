// Small helpers shared by the benchmark programs.
#pragma once

#include <QElapsedTimer>
#include <QFile>

namespace orvane::bench {

inline qint64 ResidentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The value sits in a line like "VmRSS:   1234 kB": the label is cut off, the padding trimmed
    // and the first field, 1234, kept.
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

inline double Seconds(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e9;
}

// A JSON string holding `text`.
inline QByteArray JsonString(const QString& text) {
    // Backslashes are doubled first; done later, the ones added before quotes and newlines would
    // be doubled too.
    return '"' + text.toUtf8().replace('\\', "\\\\").replace('"', "\\\"").replace('\n', "\\n") + '"';
}

} // namespace orvane::bench
