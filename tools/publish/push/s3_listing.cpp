/*
 * Turns two outside formats into values: the storage's XML bucket listing, one page at a time, and
 * the text record of stale archives, one "SECONDS KEY" line each. The listing is read strictly and
 * raises Error on gaps, while the stale record skips lines it cannot use. StaleArchivesText writes
 * what ParseStaleArchives reads, so their rules for keys have to change together.
 */
#include "tools/publish/push/s3_listing.h"

#include "util/errors.h"

#include <QCoreApplication>
#include <QStringList>
#include <QXmlStreamReader>

#include <algorithm>

namespace orvane::publish {

ListingPage ParseListingPage(const QByteArray& xml) {
    ListingPage page;
    QXmlStreamReader reader(xml);
    if (!reader.readNextStartElement() || reader.name() != u"ListBucketResult")
        throw Error(QCoreApplication::translate("S3Listing", "The storage's answer is no bucket listing"));
    while (reader.readNextStartElement()) {
        if (reader.name() == u"IsTruncated") {
            page.truncated = reader.readElementText() == u"true";
        } else if (reader.name() == u"NextContinuationToken") {
            page.nextToken = reader.readElementText();
        } else if (reader.name() == u"Contents") {
            StoredObject object;
            bool hasKey = false, hasSize = false;
            // Ends at the closing Contents tag. Each branch must consume its element, or the next
            // read would descend into it.
            while (reader.readNextStartElement()) {
                if (reader.name() == u"Key") {
                    object.key = reader.readElementText();
                    hasKey = true;
                } else if (reader.name() == u"Size") {
                    object.size = reader.readElementText().toLongLong(&hasSize);
                    // A size that is no number, or is negative, counts as missing.
                    hasSize = hasSize && object.size >= 0;
                } else {
                    reader.skipCurrentElement();
                }
            }
            if (!hasKey || !hasSize)
                throw Error(QCoreApplication::translate(
                    "S3Listing", "The storage's listing names an object without its key or size"));
            page.objects.push_back(std::move(object));
        } else {
            reader.skipCurrentElement();
        }
    }
    // readNextStartElement also returns false on broken XML, so without this check a cut-off
    // answer could pass for a short listing.
    if (reader.hasError())
        throw Error(QCoreApplication::translate("S3Listing", "The storage's listing cannot be read: %1")
                        .arg(reader.errorString()));
    if (page.truncated && page.nextToken.isEmpty())
        throw Error(
            QCoreApplication::translate("S3Listing", "The storage's listing goes on but names no next page"));
    return page;
}

StaleArchives ParseStaleArchives(const QByteArray& text) {
    StaleArchives stale;
    for (const QByteArray& line : text.split('\n')) {
        // Splits at the first blank only, so "1200 old/a b.tar" gives 1200 and the key "old/a
        // b.tar". The empty piece after the last newline has no blank and is skipped.
        const qsizetype blank = line.indexOf(' ');
        if (blank <= 0)
            continue;
        bool ok = false;
        const qint64 since = line.left(blank).toLongLong(&ok);
        const QString key = QString::fromUtf8(line.mid(blank + 1));
        if (ok && since >= 0 && !key.isEmpty() && !key.contains(u'\r') && key.trimmed() == key)
            stale.insert(key, since);
    }
    return stale;
}

QByteArray StaleArchivesText(const StaleArchives& stale) {
    QStringList keys;
    // a key that would break its line is left out: its archive is then simply never deleted
    for (auto it = stale.constBegin(); it != stale.constEnd(); ++it) {
        if (!it.key().contains(u'\n') && !it.key().contains(u'\r') && it.key().trimmed() == it.key())
            keys.append(it.key());
    }
    // Sorted so that equal records give identical text.
    keys.sort();
    QByteArray text;
    for (const QString& key : keys)
        text += QByteArray::number(stale.value(key)) + ' ' + key.toUtf8() + '\n';
    return text;
}

} // namespace orvane::publish
