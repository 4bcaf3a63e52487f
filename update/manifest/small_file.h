#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace orvane {

// The whole of a regular file of at most `bound` bytes, opened without following a link and without
// waiting on a FIFO; none when it is missing, a link, not a regular file, longer, or cannot be read.
// For the launcher's own small records, which anything in a shared folder may have replaced.
std::optional<QByteArray> ReadSmallRegularFile(const QString& path, qint64 bound);

// The value after "<name> " on a line of such a record ("serial 12"), or none when the line is another one.
std::optional<QByteArray> RecordField(QByteArrayView line, QByteArrayView name);

} // namespace orvane
