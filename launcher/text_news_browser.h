#pragma once

#include <QTextBrowser>
#include <QUrl>

#include <functional>

namespace orvane {

// The news panel where the browser engine is not built (Windows): the page and its pictures fetched by
// the launcher's own download code and shown by a QTextBrowser, which renders simple HTML and CSS and
// pictures and runs no scripts. Only http and https addresses are fetched (IsNewsUrl in
// launcher/news_browser.h); a picture from a local file, a resource, a data address or anything else is not
// shown, and a link is handed to the desktop only when it is an http or https address.
class TextNewsBrowser final : public QTextBrowser {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TextNewsBrowser)
public:
    // The bytes at an address, within the download code's bounds of size and time; throws Error.
    using Fetch = std::function<QByteArray(const QUrl& url)>;
    // Opens a link outside the launcher (the desktop's browser).
    using OpenLink = std::function<void(const QUrl& url)>;

    // At most this many pictures are fetched for one page.
    static constexpr int MostPictures = 64;

    explicit TextNewsBrowser(Fetch fetch, OpenLink openLink, QWidget* parent = nullptr);

    // Fetches and shows `url`; an address that is not a news address, or a failed fetch, leaves the
    // panel empty. False when nothing is shown.
    bool showPage(const QUrl& url);

    // What the page's layout asks for: a picture from the web, or nothing.
    QVariant loadResource(int type, const QUrl& name) override;

private:
    void followLink(const QUrl& link);

    Fetch fetch_;
    OpenLink openLink_;
    QUrl page_;
    int pictures_ = 0;
};

} // namespace orvane
