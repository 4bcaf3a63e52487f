#pragma once

#include <QUrl>
#include <QWebEnginePage>

namespace orvane {

// Addresses the news panel may show: http and https pages with a host.
bool IsNewsUrl(const QUrl& url);

// The news browser's page: the top frame never leaves the web for a local file or another scheme.
class NewsPage final : public QWebEnginePage {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NewsPage)
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
};

} // namespace orvane
