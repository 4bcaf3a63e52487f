/*
 * Reads the folders that usable entries' paths pass through once, then answers name lookups from
 * memory. The constructor resolves each entry's folder part by walking it down from the game
 * folder, and every folder met on the way is listed and cached under its native path. The const
 * methods find a resolved folder by the same DirectoryPart text and look the file name up in its
 * listing. Where the listings cannot settle a question, they ask the file system instead. The
 * answers describe the folders as they were at construction, so later changes on disk do not show.
 */
#include "update/pass/folder_listings.h"

#include "update/install/entry_update.h"
#include "util/file_ops.h"
#include "util/paths.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <memory>

namespace orvane {

namespace {

const QString WorkingSuffix = QStringLiteral(".utmp");

} // namespace

FolderListings::FolderListings(const QString& gameDir, const std::vector<FileEntry>& entries)
    : gameDir_(gameDir) {
    for (const FileEntry& entry : entries) {
        if (entry.usable())
            resolve(DirectoryPart(entry.path));
    }
}

const FolderListings::Listing* FolderListings::listingOf(const QString& folder) {
    if (const auto known = listings_.find(folder); known != listings_.end())
        return &known->second;
    // a folder that cannot be read has an empty listing, as QDir gives it
    Listing& listing = listings_[folder];
    // The map slot exists before the read, so a folder that fails is remembered too and not tried
    // again.
    listing.read = ListFolder(folder, [&listing](const QString& name, bool linkOrUnknown) {
        listing.byFold[name.toCaseFolded()].append(name);
        if (name.endsWith(WorkingSuffix))
            listing.workingFiles.insert(name);
        if (linkOrUnknown)
            listing.links.insert(name);
    });
    if (!listing.read)
        return &listing;
    // code-point order, not the locale's: the choice among spellings must not depend on it
    for (QStringList& spellings : listing.byFold) {
        if (spellings.size() > 1)
            std::sort(spellings.begin(), spellings.end());
    }
    return &listing;
}

QString FolderListings::nameIn(const Listing* listing, const QString& name, bool& found) {
    found = false;
    if (listing == nullptr)
        return name;
    const auto spellings = listing->byFold.constFind(name.toCaseFolded());
    if (spellings == listing->byFold.cend())
        return name;
    found = true;
    // With "DATA.pak" and "data.pak" on disk, a request for "Data.pak" gives "DATA.pak", since "A"
    // sorts before "a".
    return spellings->contains(name) ? name : spellings->first();
}

const FolderListings::Resolved& FolderListings::resolve(const QString& manifestFolder) {
    if (const auto known = resolved_.find(manifestFolder); known != resolved_.end())
        return known->second;
    Resolved result{gameDir_, listingOf(gameDir_)};
    const QStringList parts = QString(manifestFolder).replace(u'\\', u'/').split(u'/');
    bool searching = true;
    // For "Data\UI\" the parts are "Data", "UI" and "", and the loop takes the first two. If the
    // disk has "data" but no "UI" in it, the path ends in "data/UI/" with a null listing.
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) { // the last part is what follows the last "/"
        const QString& part = parts[i];
        if (searching && !part.isEmpty() && part != u"." && part != u"..") {
            // Must be noted before the lookup: an unread listing finds no name and ends the
            // search, and only this flag then tells exists() that the folder may still be there.
            result.complete = result.complete && result.listing->read;
            bool found = false;
            result.path += nameIn(result.listing, part, found);
            searching = found;
        } else {
            result.path += part;
        }
        result.path += u'/';
        result.listing = searching ? listingOf(result.path) : nullptr;
    }
    return resolved_.emplace(manifestFolder, std::move(result)).first->second;
}

QString FolderListings::localFile(const QString& manifestPath) const {
    const auto found = resolved_.find(DirectoryPart(manifestPath));
    if (found == resolved_.end()) // an entry the listings were not made for
        return FindCaseInsensitive(JoinPath(gameDir_, manifestPath));
    const Resolved& folder = found->second;
    const QString name = FileNamePart(manifestPath);
    if (name.isEmpty() || name == u"." || name == u"..")
        return folder.path + name;
    bool known = false;
    return folder.path + nameIn(folder.listing, name, known);
}

bool FolderListings::exists(const QString& manifestPath) const {
    const auto found = resolved_.find(DirectoryPart(manifestPath));
    const QString name = FileNamePart(manifestPath);
    if (found == resolved_.end() || !found->second.complete || name.isEmpty() || name == u"." ||
        name == u"..")
        return QFileInfo::exists(localFile(manifestPath));
    const Resolved& folder = found->second;
    if (folder.listing == nullptr) // a folder on the way is in no spelling there
        return false;
    // `complete` covers the folders above this one, not this one, so its own failed read is
    // checked here.
    if (!folder.listing->read)
        return QFileInfo::exists(localFile(manifestPath));
    bool known = false;
    const QString onDisk = nameIn(folder.listing, name, known);
    // a link is there when it leads to something
    return known && (!folder.listing->links.contains(onDisk) || QFileInfo::exists(folder.path + onDisk));
}

void FolderListings::removeWorkingFiles(const QString& file) const {
    const auto found = listings_.find(DirectoryPart(file));
    if (found == listings_.end()) {
        RemoveWorkingFiles(file);
        return;
    }
    const Listing& listing = found->second;
    if (listing.workingFiles.isEmpty())
        return;
    const QString folder = DirectoryPart(file);
    for (const QString& name : WorkingFileNames(FileNamePart(file))) {
        // Ending in the suffix is not enough: only names that WorkingFileNames gives for this file
        // are removed, so another file's working files stay.
        if (listing.workingFiles.contains(name))
            RemoveRaw(folder + name);
    }
}

} // namespace orvane
