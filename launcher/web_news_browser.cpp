#include "launcher/web_news_browser.h"

#include "launcher/news_page.h"

#include <QPointer>
#include <QWebEngineView>

namespace orvane {
namespace {

class WebNewsBrowser final : public NewsBrowser {
public:
    WebNewsBrowser(QWidget& holder, std::function<void()> loaded) : view_(new QWebEngineView(&holder)) {
        view_->setObjectName(QStringLiteral("newsView"));
        view_->setPage(new NewsPage(view_));
        view_->setGeometry(0, 0, holder.width(), holder.height());
        QObject::connect(view_, &QWebEngineView::loadFinished, view_, [loaded = std::move(loaded)](bool ok) {
            if (ok)
                loaded();
        });
        view_->show();
    }

    void load(const QUrl& url) override {
        if (view_)
            view_->load(url);
    }

private:
    QPointer<QWebEngineView> view_; // owned by its holder
};

} // namespace

std::unique_ptr<NewsBrowser> MakeWebNewsBrowser(QWidget& holder, std::function<void()> loaded) {
    return std::make_unique<WebNewsBrowser>(holder, std::move(loaded));
}

} // namespace orvane
