#include "launcher/text_news_panel.h"

#include "launcher/news_fetch.h"
#include "launcher/news_pictures.h"
#include "launcher/text_news_browser.h"
#include "util/errors.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QTextDocument>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace orvane {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// What one page may cost: the page itself, each picture, all its pictures together.
constexpr qint64 MostPageBytes = 2 * 1024 * 1024;
constexpr qint64 MostPictureBytes = 4 * 1024 * 1024;
constexpr qint64 MostPicturesBytes = 16 * 1024 * 1024;
constexpr milliseconds MostFetchTime{30'000};
constexpr milliseconds MostPicturesTime{60'000};

// What a load brought: the bytes of the page and of each of its pictures, by address; nothing when the
// page could not be fetched.
struct Fetched {
    QUrl page;
    QHash<QUrl, QByteArray> content;
};

// The page, then the pictures it names, within the bounds above. Runs on the panel's own thread.
Fetched FetchPage(const QUrl& page, const QString& userAgent, const std::atomic<bool>& stop) {
    Fetched fetched;
    fetched.page = page;
    NewsFetcher fetcher(userAgent, stop);
    const QByteArray html = fetcher.fetch(page, {MostPageBytes, MostFetchTime});
    const Clock::time_point deadline = Clock::now() + MostPicturesTime;
    qint64 budget = MostPicturesBytes;
    // the pictures the page's layout will ask for, as it will ask for them
    for (const QUrl& picture : NewsPictures(QString::fromUtf8(html), page, TextNewsBrowser::MostPictures)) {
        const milliseconds left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
        if (stop || budget <= 0 || left <= milliseconds(0))
            break;
        try {
            const milliseconds time = std::min(left, MostFetchTime);
            const NewsFetchBounds bounds{std::min(MostPictureBytes, budget), time,
                                         std::min(time, NewsFetchBounds().connect)};
            QByteArray bytes = fetcher.fetch(picture, bounds);
            budget -= bytes.size();
            fetched.content.insert(picture, std::move(bytes));
        } catch (const Error&) {
            // a picture that cannot be fetched is left out
        }
    }
    fetched.content.insert(page, html);
    return fetched;
}

// Where the panel's thread leaves a fetched page for the window's thread, which it lives on. The page
// goes under a lock of its own, so the hand-over is ordered for the thread checker too; the call that
// tells of it carries nothing.
class Mailbox final : public QObject {
    Q_OBJECT

public:
    explicit Mailbox(std::function<void(Fetched)> show) : show_(std::move(show)) {}

    // From the panel's thread: `fetched` shown on the window's thread, unless the mailbox is gone first.
    void post(Fetched fetched) {
        // the call is made under the lock too, so its event is ordered before the window's thread takes
        // the page and then deletes the event
        const std::lock_guard lock(mutex_);
        fetched_ = std::move(fetched);
        QMetaObject::invokeMethod(this, "deliver", Qt::QueuedConnection);
    }

private:
    Q_INVOKABLE void deliver() {
        std::optional<Fetched> fetched;
        {
            const std::lock_guard lock(mutex_);
            fetched.swap(fetched_);
        }
        if (fetched)
            show_(std::move(*fetched));
    }

    const std::function<void(Fetched)> show_;
    std::mutex mutex_;
    std::optional<Fetched> fetched_;
};

class TextNewsPanel final : public NewsBrowser {
public:
    TextNewsPanel(QWidget& holder, std::function<void()> loaded)
        : view_(new TextNewsBrowser([this](const QUrl& url) { return fetched(url); },
                                    [](const QUrl& url) { QDesktopServices::openUrl(url); }, &holder)),
          loaded_(std::move(loaded)),
          // the update engine's user agent: the launcher's file name
          userAgent_(QFileInfo(QCoreApplication::applicationFilePath()).fileName()) {
        view_->setObjectName(QStringLiteral("newsView"));
        view_->setGeometry(0, 0, holder.width(), holder.height());
        view_->show();
    }

    Q_DISABLE_COPY_MOVE(TextNewsPanel)

    ~TextNewsPanel() override {
        finish();
        mailbox_.reset(); // with the page that may still be on its way
        delete view_.data();
    }

    void load(const QUrl& url) override {
        finish();
        // a new mailbox: what the previous fetch may still have on its way to the old one is dropped
        mailbox_ = std::make_unique<Mailbox>([this](Fetched fetched) { show(std::move(fetched)); });
        stop_ = false;
        worker_ = std::thread([url, userAgent = userAgent_, &stop = stop_, mailbox = mailbox_.get()] {
            Fetched fetched{url, {}}; // nothing: shown as a page that failed
            try {
                fetched = FetchPage(url, userAgent, stop);
            } catch (...) {
                // the page could not be fetched
            }
            // the mailbox is there until this thread is joined
            if (!stop)
                mailbox->post(std::move(fetched));
        });
    }

private:
    // Stops the fetch still running and waits for its end.
    void finish() {
        stop_ = true;
        if (worker_.joinable())
            worker_.join();
    }

    // On the window's thread: the fetched page in the view, which reads only what was fetched.
    void show(Fetched fetched) {
        content_ = std::move(fetched.content);
        if (view_ && view_->showPage(fetched.page) && loaded_)
            loaded_();
    }

    // What the view asks for: only what the panel's thread brought, never the network.
    QByteArray fetched(const QUrl& url) const {
        const auto found = content_.constFind(url);
        if (found == content_.constEnd())
            throw Error(
                QCoreApplication::translate("NewsFetch", "%1 was not fetched").arg(url.toDisplayString()));
        return *found;
    }

    QPointer<TextNewsBrowser> view_; // in the holder, which may delete it first
    const std::function<void()> loaded_;
    const QString userAgent_;
    QHash<QUrl, QByteArray> content_; // the page shown and its pictures
    std::atomic<bool> stop_{false};
    std::unique_ptr<Mailbox> mailbox_; // on the window's thread: where the fetched page goes
    std::thread worker_;
};

} // namespace

std::unique_ptr<NewsBrowser> MakeTextNewsBrowser(QWidget& holder, std::function<void()> loaded) {
    return std::make_unique<TextNewsPanel>(holder, std::move(loaded));
}

} // namespace orvane

#include "text_news_panel.moc"
