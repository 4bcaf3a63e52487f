#include "launcher/single_instance.h"

#include "util/errors.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {

InstanceNames InstanceNamesFor(const QString& stateDir, const QString& runtimeDir, const QString& key) {
    // the user id keeps two users' launchers apart where the folder is the shared temporary one
    return {stateDir + u'/' + key + QStringLiteral(".lock"),
            runtimeDir + QStringLiteral("/orvane-%1-%2").arg(QString::number(::getuid()), key)};
}

InstanceLock::InstanceLock(const QString& path)
    // O_CLOEXEC: the game and the restart runner started by this launcher must not keep its lock;
    // O_NONBLOCK: a FIFO planted at the name does not hold the start up
    : fd_(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK,
                 0600)) {
    if (!fd_.valid())
        throw IoError::fromErrno(path, errno);
    struct stat st {};
    if (::fstat(fd_.get(), &st) != 0)
        throw IoError::fromErrno(path, errno);
    if (!S_ISREG(st.st_mode))
        throw IoError::fromErrno(path, EINVAL);
    for (;;) {
        if (::flock(fd_.get(), LOCK_EX | LOCK_NB) == 0) {
            held_ = true;
            return;
        }
        if (errno == EWOULDBLOCK)
            return;
        if (errno != EINTR)
            throw IoError::fromErrno(path, errno);
    }
}

InstanceLock::~InstanceLock() = default;

} // namespace orvane
