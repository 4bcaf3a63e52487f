#pragma once

#include "launcher/news_url.h"

#include <QUrl>
#include <QWebEnginePage>

namespace orvane {

// Addresses a frame inside the news page may show: web pages and the page's inline documents.
bool IsNewsFrameUrl(const QUrl& url);

// The news browser's page: no frame leaves the web for a local file or another scheme, and unknown
// schemes never reach the desktop.
class NewsPage final : public QWebEnginePage {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NewsPage)
public:
    explicit NewsPage(QObject* parent = nullptr);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
};

} // namespace orvane
