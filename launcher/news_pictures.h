#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <QUrl>

namespace orvane {

// The pictures a news page shows (the src of each <img>), read as the panel's HTML renderer reads them:
// tag and attribute names in any case, values in double quotes, single quotes or none, character
// references decoded where the renderer decodes them, the last src of a tag counting, comments
// skipped. Each address is resolved against `page`; only web addresses (IsNewsUrl) are kept, each once,
// in the page's order, at most `most` of them.
QList<QUrl> NewsPictures(QStringView html, const QUrl& page, int most);

} // namespace orvane
