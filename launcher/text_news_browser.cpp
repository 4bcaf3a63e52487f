#include "launcher/text_news_browser.h"

#include "launcher/news_browser.h"
#include "util/errors.h"

#include <QImage>
#include <QTextDocument>

#include <utility>

namespace orvane {

TextNewsBrowser::TextNewsBrowser(Fetch fetch, OpenLink openLink, QWidget* parent)
    : QTextBrowser(parent), fetch_(std::move(fetch)), openLink_(std::move(openLink)) {
    // links never navigate inside the panel, nor reach the desktop without the check below
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setSearchPaths({});
    connect(this, &QTextBrowser::anchorClicked, this, &TextNewsBrowser::followLink);
}

bool TextNewsBrowser::showPage(const QUrl& url) {
    clear();
    page_ = QUrl();
    pictures_ = 0;
    if (!IsNewsUrl(url))
        return false;
    QByteArray html;
    try {
        html = fetch_(url);
    } catch (const Error&) {
        return false;
    }
    page_ = url;
    // relative pictures and links resolve against the page's address
    document()->setBaseUrl(url);
    setHtml(QString::fromUtf8(html));
    return true;
}

QVariant TextNewsBrowser::loadResource(int type, const QUrl& name) {
    // pictures only, from the web only; no style sheet or other document is fetched
    if (type != QTextDocument::ImageResource || page_.isEmpty())
        return {};
    const QUrl url = page_.resolved(name);
    if (!IsNewsUrl(url) || pictures_ >= MostPictures)
        return {};
    ++pictures_;
    try {
        QImage picture;
        if (picture.loadFromData(fetch_(url)))
            return picture;
    } catch (const Error&) {
        // a picture that cannot be fetched is left out
    }
    return {};
}

void TextNewsBrowser::followLink(const QUrl& link) {
    const QUrl url = page_.isEmpty() ? link : page_.resolved(link);
    if (IsNewsUrl(url))
        openLink_(url);
}

} // namespace orvane
