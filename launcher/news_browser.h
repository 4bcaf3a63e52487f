#pragma once

#include <QUrl>

#include <functional>
#include <memory>

class QWidget;

namespace orvane {

// The news panel's browser, seen by the window only through this: the window is made and drawn
// without one, and only the programs that show news link the browser engine.
class NewsBrowser {
public:
    virtual ~NewsBrowser() = default;
    // Navigates to `url`, a web page (IsNewsUrl).
    virtual void load(const QUrl& url) = 0;
};

// Makes the browser as a child filling `holder` (which owns the view); `loaded` is called after each
// page that finished loading.
using NewsBrowserMaker =
    std::function<std::unique_ptr<NewsBrowser>(QWidget& holder, std::function<void()> loaded)>;

// Addresses the news panel may show: http and https pages with a host.
bool IsNewsUrl(const QUrl& url);

} // namespace orvane
