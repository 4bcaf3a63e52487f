#include "launcher/text_news_browser.h"

#include "launcher/news_browser.h"
#include "util/errors.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPainter>
#include <QTextDocument>
#include <QTextObjectInterface>

#include <utility>

namespace orvane {
namespace {

// A picture of the page: from a web address only, through the document's resources (which the view
// fills from its Fetch); a null image for anything else.
QImage WebPicture(QTextDocument& document, const QTextFormat& format) {
    const QUrl url = document.baseUrl().resolved(QUrl(format.toImageFormat().name()));
    if (!IsNewsUrl(url))
        return {};
    const QVariant resource = document.resource(QTextDocument::ImageResource, url);
    QImage picture = resource.userType() == QMetaType::QByteArray ? QImage::fromData(resource.toByteArray())
                                                                  : resource.value<QImage>();
    // one that is missing is asked for once, not at each layout and paint: the view counts what it is
    // asked for against its bound of pictures
    if (picture.isNull() && !resource.isValid())
        document.addResource(QTextDocument::ImageResource, url, QImage());
    return picture;
}

// Lays out and draws the page's pictures in place of Qt's own handler, which reads a picture named by a
// local path or a file address from the disk, or from a network share: only web pictures are shown.
class WebPictures final : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    using QObject::QObject;

    QSizeF intrinsicSize(QTextDocument* document, int, const QTextFormat& format) override {
        const QImage picture = WebPicture(*document, format);
        if (picture.isNull())
            return {};
        // the size the page gives, one side alone keeping the picture's proportions
        const QTextImageFormat image = format.toImageFormat();
        const QSizeF natural = picture.size();
        const bool width = image.hasProperty(QTextFormat::ImageWidth) && image.width() > 0;
        const bool height = image.hasProperty(QTextFormat::ImageHeight) && image.height() > 0;
        if (width && height)
            return {image.width(), image.height()};
        if (width)
            return {image.width(), image.width() * natural.height() / natural.width()};
        if (height)
            return {image.height() * natural.width() / natural.height(), image.height()};
        return natural;
    }

    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int,
                    const QTextFormat& format) override {
        const QImage picture = WebPicture(*document, format);
        if (!picture.isNull())
            painter->drawImage(rect, picture);
    }
};

} // namespace

TextNewsBrowser::TextNewsBrowser(Fetch fetch, OpenLink openLink, QWidget* parent)
    : QTextBrowser(parent), fetch_(std::move(fetch)), openLink_(std::move(openLink)) {
    // links never navigate inside the panel, nor reach the desktop without the check below
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setSearchPaths({});
    connect(this, &QTextBrowser::anchorClicked, this, &TextNewsBrowser::followLink);
    // pictures are laid out and drawn by WebPictures: Qt's own handler would read a local one
    document()->documentLayout()->registerHandler(QTextFormat::ImageObject, new WebPictures(this));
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

#include "text_news_browser.moc"
