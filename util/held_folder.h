#pragma once

#include "util/unique_fd.h"

#include <QString>

#include <memory>

namespace orvane {

// A folder reached from a base folder one name at a time, never through a link or junction, and held
// open: what is then opened or removed in it is in the folder that was checked, whatever is renamed
// meanwhile (on POSIX by the calls relative to the open folder; on Windows the folders on the way are
// held without delete sharing, so none of them can be renamed or removed). Failures set errno and
// raise nothing, except the base's.
class HeldFolder final {
public:
    // Whether a link at the base itself is followed (the caller's own folder) or refused.
    enum class BaseLink { Follow, Refuse };

    // Opens the folder `base`; IoError, carrying the errno value (ELOOP or ENOTDIR for a refused link,
    // ENOTDIR for no folder), when refused.
    explicit HeldFolder(const QString& base, BaseLink link = BaseLink::Follow);
    ~HeldFolder();
    Q_DISABLE_COPY_MOVE(HeldFolder)

    // Moves down into the folder `name`; false when it is missing (ENOENT), a link or no folder.
    bool enter(const QString& name);

    // Opens the file `name` here for reading, not through a link (ELOOP), not waiting for a device or a
    // pipe, never taking a terminal for the program's own; invalid when refused. Safe from several
    // threads at once.
    UniqueFd openToRead(const QString& name) const;

    // Removes the file `name` here; false when refused.
    bool remove(const QString& name) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace orvane
