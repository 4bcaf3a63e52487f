/*
 * Stores what is needed to go on with a partial download: the address, a size and a validator, as
 * four lines of text. save writes what text() builds; load reads a bounded amount and hands it to
 * parse, which accepts only the exact form. Anything else gives none, so a damaged record is
 * treated like a missing one.
 */
#include "update/net/resume_record.h"

#include "util/errors.h"
#include "util/file_ops.h"
#include "util/unique_fd.h"

#include <QCoreApplication>
#include <QFile>
#include <QList>

#include <cerrno>
#include <unistd.h>

namespace orvane {

namespace {

constexpr char Header[] = "orvane-resume 1";
constexpr qsizetype MaxUrlBytes = 2048;
constexpr qsizetype MaxValidatorBytes = 256;

// Printable ASCII without the line break: every field is one line.
bool PlainLine(const QByteArray& value) {
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte > 0x7E)
            return false;
    }
    return true;
}

std::optional<qint64> ParseSize(const QByteArray& text) {
    // Eighteen digits at most stay below the limit of qint64 (about 9.2e18), so the loop cannot
    // overflow. "0" is accepted, while "007" is refused, so each size has one spelling.
    if (text.isEmpty() || text.size() > 18 || (text.size() > 1 && text.startsWith('0')))
        return std::nullopt;
    qint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

QByteArray ResumeRecord::text() const {
    return QByteArray(Header) + "\nurl=" + url.toUtf8() + "\nsize=" + QByteArray::number(size) +
           "\nvalidator=" + validator.toUtf8() + '\n';
}

std::optional<ResumeRecord> ResumeRecord::parse(const QByteArray& bytes) {
    // The final line break shows that the last line is whole; without this test a validator cut
    // short would pass for a real one.
    if (bytes.size() > MaxBytes || !bytes.endsWith('\n'))
        return std::nullopt;
    // The last line break is taken off first, as split would otherwise return a fifth, empty
    // element.
    const QList<QByteArray> lines = bytes.chopped(1).split('\n');
    if (lines.size() != 4 || lines[0] != Header)
        return std::nullopt;
    const auto field = [&lines](qsizetype index, const char* name) -> std::optional<QByteArray> {
        const QByteArray prefix = QByteArray(name) + '=';
        // The check for printable ASCII also refuses a carriage return, and it makes the
        // fromLatin1 conversions below exact.
        if (!lines[index].startsWith(prefix) || !PlainLine(lines[index]))
            return std::nullopt;
        // Only the prefix is cut off, so a "=" inside the address or the validator is kept.
        return lines[index].mid(prefix.size());
    };
    const auto url = field(1, "url");
    const auto size = field(2, "size");
    const auto validator = field(3, "validator");
    if (!url || !size || !validator)
        return std::nullopt;
    const bool web = url->startsWith("http://") || url->startsWith("https://");
    if (!web || url->size() > MaxUrlBytes || validator->isEmpty() || validator->size() > MaxValidatorBytes)
        return std::nullopt;
    const std::optional<qint64> length = ParseSize(*size);
    if (!length)
        return std::nullopt;
    return ResumeRecord{QString::fromLatin1(*url), *length, QString::fromLatin1(*validator)};
}

std::optional<ResumeRecord> ResumeRecord::load(const QString& path) {
    const UniqueFd fd = OpenRaw(path, kOpenRead | kOpenNoFollow);
    if (!fd.valid())
        return std::nullopt;
    FileStatus status;
    if (!StatusOf(fd.get(), status) || status.kind != NameKind::File || status.size > MaxBytes)
        return std::nullopt;
    // The spare byte tells a file of exactly MaxBytes from one that has grown: only the latter can
    // fill the buffer.
    QByteArray bytes(MaxBytes + 1, '\0');
    qsizetype used = 0;
    for (;;) {
        const ssize_t got = ::read(fd.get(), bytes.data() + used, std::size_t(bytes.size() - used));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        used += got;
        if (used == bytes.size())
            return std::nullopt; // grew past the bound while being read
    }
    bytes.truncate(used);
    return parse(bytes);
}

void ResumeRecord::save(const QString& path) const {
    const QString what = QCoreApplication::translate("ResumeRecord", "Cannot write file \"%1\"").arg(path);
    // The old record goes first because the create-new open below fails on an existing name. If
    // writing then fails, the earlier record is gone.
    if (!RemoveRaw(path) && errno != ENOENT)
        throw IoError::fromErrno(what, errno);
    UniqueFd fd = OpenRaw(path, kOpenWrite | kOpenCreateNew | kOpenNoFollow, 0644);
    if (!fd.valid())
        throw IoError::fromErrno(what, errno);
    WriteAll(fd.get(), text(), what);
    // Closed by hand so that an error reported only at this point is raised.
    if (fd.close() != 0)
        throw IoError::fromErrno(what, errno);
}

QString ResumeRecordPath(const QString& archive) {
    static const QString Suffix = QStringLiteral(".utmp");
    // "game.zip.utmp" and "game.zip" both lead to "game.zip.resume.utmp", so the partial file and
    // the finished archive share one record name.
    const QString base = archive.endsWith(Suffix) ? archive.chopped(Suffix.size()) : archive;
    return base + QStringLiteral(".resume.utmp");
}

} // namespace orvane
