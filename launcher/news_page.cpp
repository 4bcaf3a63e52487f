#include "launcher/news_page.h"

namespace orvane {

bool IsNewsUrl(const QUrl& url) {
    const QString scheme = url.scheme();
    return url.isValid() && (scheme == QStringLiteral("http") || scheme == QStringLiteral("https")) &&
           !url.host().isEmpty();
}

bool NewsPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) {
    // frames inside a page (about:blank, data:) are the page's own business
    return !isMainFrame || IsNewsUrl(url);
}

} // namespace orvane
