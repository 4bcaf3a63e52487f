#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace orvane {

// What a partial download beside a game file was fetched from, kept in a small file next to it so that
// a later attempt (in this pass or the next run) can ask the server for the rest only. The file is
// read back as outside input: anything that does not parse exactly is ignored and the download starts
// over.
struct ResumeRecord {
    // The most a record file may hold; a longer one is not read.
    static constexpr qsizetype MaxBytes = 4096;

    QString url;       // the address the bytes came from
    qint64 size = 0;   // the length of the whole body, as the server announced it
    QString validator; // the server's strong ETag or its Last-Modified, sent back in If-Range

    // "orvane-resume 1\nurl=...\nsize=...\nvalidator=...\n"
    QByteArray text() const;
    // The record in `bytes`, or none when they are not exactly such a record.
    static std::optional<ResumeRecord> parse(const QByteArray& bytes);

    // Reads the record file at `path` (never following a link, at most MaxBytes); none when there is
    // no usable record.
    static std::optional<ResumeRecord> load(const QString& path);
    // Writes it to `path`, replacing whatever stands there without following it. Raises IoError.
    void save(const QString& path) const;
};

// The record file that belongs to the partial download `archive` ("<file>.utmp" gives
// "<file>.resume.utmp").
QString ResumeRecordPath(const QString& archive);

} // namespace orvane
