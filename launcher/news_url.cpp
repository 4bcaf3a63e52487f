#include "launcher/news_url.h"

namespace orvane {

bool IsNewsUrl(const QUrl& url) {
    const QString scheme = url.scheme();
    return url.isValid() && (scheme == QStringLiteral("http") || scheme == QStringLiteral("https")) &&
           !url.host().isEmpty();
}

} // namespace orvane
