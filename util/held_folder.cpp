/*
 * Walks down a folder tree on POSIX with a single open descriptor: the constructor opens the base,
 * a successful enter swaps in the child, and reads and removals resolve their name against
 * whichever folder is held at that moment.
 */
#include "util/held_folder.h"

#include "util/errors.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace orvane {

struct HeldFolder::State {
    UniqueFd folder;
};

HeldFolder::HeldFolder(const QString& base, BaseLink link)
    : state_(std::make_unique<State>(State{UniqueFd(
          ::open(QFile::encodeName(base).constData(),
                 O_RDONLY | O_DIRECTORY | O_CLOEXEC | (link == BaseLink::Refuse ? O_NOFOLLOW : 0)))})) {
    if (!state_->folder.valid())
        throw IoError::fromErrno(base, errno);
}

HeldFolder::~HeldFolder() = default;

bool HeldFolder::enter(const QString& name) {
    // O_NOFOLLOW covers the last component only, so `name` must be a single name: with "a/b", a
    // link at "a" would be followed.
    const int next = ::openat(state_->folder.get(), QFile::encodeName(name).constData(),
                              O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0)
        return false;
    state_->folder.reset(next);
    return true;
}

UniqueFd HeldFolder::openToRead(const QString& name) const {
    return UniqueFd(::openat(state_->folder.get(), QFile::encodeName(name).constData(),
                             O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
}

bool HeldFolder::remove(const QString& name) const {
    return ::unlinkat(state_->folder.get(), QFile::encodeName(name).constData(), 0) == 0;
}

} // namespace orvane
