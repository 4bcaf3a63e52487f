/*
 * Looks up a picture pair by name and returns a pointer into the map.
 */
#include "branding/branding.h"

namespace orvane {

const PicturePair* Branding::picture(const QString& fileName) const {
    const auto found = pictures_.find(fileName);
    return found == pictures_.end() ? nullptr : &found->second;
}

} // namespace orvane
