#include "update/manifest/small_file.h"

#include "util/unique_fd.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {

std::optional<QByteArray> ReadSmallRegularFile(const QString& path, qint64 bound) {
    const UniqueFd fd(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    struct stat info {};
    if (!fd.valid() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > bound)
        return std::nullopt;
    // one byte more than the size said: a file that grew meanwhile is not taken for a whole one
    QByteArray bytes(qsizetype(info.st_size) + 1, '\0');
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
    if (got != info.st_size)
        return std::nullopt;
    bytes.truncate(got);
    return bytes;
}

std::optional<QByteArray> RecordField(QByteArrayView line, QByteArrayView name) {
    if (line.size() < name.size() + 1 || line.first(name.size()) != name || line[name.size()] != ' ')
        return std::nullopt;
    return line.sliced(name.size() + 1).toByteArray();
}

} // namespace orvane
