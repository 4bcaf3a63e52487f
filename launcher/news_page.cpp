#include "launcher/news_page.h"

#include <QWebEngineSettings>

namespace orvane {

NewsPage::NewsPage(QObject* parent) : QWebEnginePage(parent) {
    // a link with a scheme the browser does not know is never handed to the desktop's URL opener
    settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
}

bool IsNewsFrameUrl(const QUrl& url) {
    const QString scheme = url.scheme();
    // a frame may also hold the page's own inline documents
    return IsNewsUrl(url) || scheme == QStringLiteral("about") || scheme == QStringLiteral("data") ||
           scheme == QStringLiteral("blob");
}

bool NewsPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) {
    return isMainFrame ? IsNewsUrl(url) : IsNewsFrameUrl(url);
}

} // namespace orvane
