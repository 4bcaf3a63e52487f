/*
 * Reads a small record file whole or not at all, and splits one of its lines into name and value.
 * Each failure gives an empty optional without a cause.
 */
#include "update/manifest/small_file.h"

#include "util/file_ops.h"
#include "util/unique_fd.h"

#include <QFile>

#include <cerrno>
#include <unistd.h>

namespace orvane {

std::optional<QByteArray> ReadSmallRegularFile(const QString& path, qint64 bound) {
    const UniqueFd fd = OpenRaw(path, kOpenRead | kOpenNoFollow | kOpenNoBlock);
    FileStatus info;
    if (!fd.valid() || !StatusOf(fd.get(), info) || info.kind != NameKind::File || info.size > bound)
        return std::nullopt;
    // one byte more than the size said: a file that grew meanwhile is not taken for a whole one
    QByteArray bytes(qsizetype(info.size) + 1, '\0');
    // A file of 12 bytes gets a buffer of 13; reading 11 or 13 bytes then fails the comparison
    // after the loop.
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd.get(), bytes.data() + got, std::size_t(bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        got += n;
    }
    if (got != info.size)
        return std::nullopt;
    bytes.truncate(got);
    return bytes;
}

std::optional<QByteArray> RecordField(QByteArrayView line, QByteArrayView name) {
    // The length test keeps first() and the index inside the line. "serial " with nothing after
    // the blank gives an empty value, not none.
    if (line.size() < name.size() + 1 || line.first(name.size()) != name || line[name.size()] != ' ')
        return std::nullopt;
    return line.sliced(name.size() + 1).toByteArray();
}

} // namespace orvane
