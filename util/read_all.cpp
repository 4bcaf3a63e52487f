#include "util/unique_fd.h"

// The reads built on ReadSome, the same on every system.

namespace orvane {

QByteArray ReadAll(int fd, const QString& what) {
    QByteArray content;
    char buffer[64 * 1024];
    while (const std::size_t got = ReadSome(fd, buffer, sizeof buffer, what))
        content.append(buffer, qsizetype(got));
    return content;
}

} // namespace orvane
