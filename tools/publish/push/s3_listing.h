#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <optional>
#include <vector>

namespace orvane::publish {

struct StoredObject {
    QString key;
    qint64 size = 0;
};

// One page of a bucket listing (ListObjectsV2).
struct ListingPage {
    std::vector<StoredObject> objects;
    bool truncated = false;
    QString nextToken; // continuation-token of the next page
};

// Reads a listing page from the storage's XML answer. Raises Error when it is no listing, or an
// object lacks its key or has no valid size.
ListingPage ParseListingPage(const QByteArray& xml);

// The archives that no manifest names any more, each with the time it was first seen so: the grace
// period runs from then. Stored beside the manifest, one "<seconds since 1970> <key>" a line.
using StaleArchives = QHash<QString, qint64>;
StaleArchives ParseStaleArchives(const QByteArray& text);
QByteArray StaleArchivesText(const StaleArchives& stale);

} // namespace orvane::publish
