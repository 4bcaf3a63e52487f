#pragma once

#include "update/manifest/manifest.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <map>
#include <vector>

namespace orvane {

// The folders of the game folder that a check's entries lie in, each read once when the check begins,
// so that finding an entry's file whatever its letter case and finding what a killed run left beside
// it cost no system call per entry. Nothing is followed but what FindCaseInsensitive follows (a folder
// reached through a link is listed as its target); only plain names are kept, never opened.
//
// Made on the pass's thread before the check; afterwards only read, from any thread.
class FolderListings final {
public:
    // Lists the folders the usable entries' paths pass through under `gameDir` (a native folder path
    // ending in "/"), found whatever the letter case of their names.
    FolderListings(const QString& gameDir, const std::vector<FileEntry>& entries);

    // The entry's file, as FindCaseInsensitive(JoinPath(gameDir, path)) gives it for the folders as
    // they were listed: a name with the exact case is taken as it is, another spelling on disk replaces
    // it (the first in code-point order), and past the first name found in no spelling the rest stays as
    // given.
    QString localFile(const QString& manifestPath) const;

    // Whether the entry's file is there, as QFileInfo::exists says of localFile(manifestPath): a link
    // counts when it leads to something. Asks the system only about a link, or below a folder that
    // could not be listed.
    bool exists(const QString& manifestPath) const;

    // Removes the working files a killed run may have left beside `file` (as localFile gave it) that
    // its folder's listing holds; without a listing of its folder, every name they may have. A link at
    // such a name is removed itself, never followed.
    void removeWorkingFiles(const QString& file) const;

private:
    // One folder's names.
    struct Listing {
        QHash<QString, QStringList> byFold; // case-folded name: its spellings, in code-point order
        QSet<QString> workingFiles;         // the names that end in ".utmp"
        QSet<QString> links;                // links, and names of a type the listing did not give
        bool read = false;                  // false: the folder could not be listed, so it looks empty
    };
    // Where a manifest folder led.
    struct Resolved {
        QString path;                     // native, ending in "/"
        const Listing* listing = nullptr; // none when the search stopped above it or it cannot be read
        bool complete = true;             // every folder on the way was listed
    };

    const Listing* listingOf(const QString& folder);
    const Resolved& resolve(const QString& manifestFolder);
    static QString nameIn(const Listing* listing, const QString& name, bool& found);

    QString gameDir_;
    // node-based: a Resolved keeps a pointer to its listing while more folders are listed
    std::map<QString, Listing> listings_;  // by native folder path, ending in "/"
    std::map<QString, Resolved> resolved_; // by the manifest's folder part, "\" or "/" as written
};

} // namespace orvane
