// The news panel without the browser engine, against the loopback server: what its thread fetches, what
// the window shows, and that neither a slow server nor a second page keeps the window waiting.
#include "launcher/news_fetch.h"
#include "launcher/news_pictures.h"
#include "launcher/text_news_browser.h"
#include "launcher/text_news_panel.h"
#include "update/net/download.h"
#include "util/errors.h"

#include "tests/support/http_server.h"
#include "tests/support/png.h"
#include "tests/support/qt_print.h"
#include "tests/support/testutil.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QTextDocument>
#include <QWidget>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

using namespace orvane;

namespace {

// A PNG picture of 3x2 pixels.
QByteArray Picture() {
    return orvane::test::PngBytes();
}

QStringList Sorted(QStringList list) {
    list.sort();
    return list;
}

// The size of the picture at `url` in the view's document; empty when it has none there.
QSize PictureSize(TextNewsBrowser& view, const QUrl& url) {
    return view.document()->resource(QTextDocument::ImageResource, url).value<QImage>().size();
}

// The error `call` throws; empty when it throws none.
template <typename Call> QString ErrorOf(Call call) {
    try {
        call();
    } catch (const Error& error) {
        return error.message();
    }
    return {};
}

// The loopback server over a folder of pages and pictures, and a panel in a holder.
class TextNewsPanelTest : public ::testing::Test {
protected:
    TextNewsPanelTest() {
        test::WriteFile(dir_.file(QStringLiteral("pic.png")), Picture());
        test::WriteFile(dir_.file(QStringLiteral("first.html")), "<p>First</p>");
        test::WriteFile(dir_.file(QStringLiteral("second.html")), "<p>Second</p>");
    }

    TextNewsBrowser& view() {
        auto* view = holder_.findChild<TextNewsBrowser*>(QStringLiteral("newsView"));
        if (view == nullptr)
            throw std::logic_error("the panel made no view named newsView in its holder");
        return *view;
    }
    QUrl url(const QString& path) const { return QUrl(server_.url(path)); }
    bool waitLoaded(int count) {
        return test::WaitUntil([&] { return loaded_ >= count; });
    }
    // Whether the server has seen a request for `path` (as sent); whether it has ended `answers` answers.
    bool waitRequest(const QString& path) {
        return test::WaitUntil([&] { return server_.requests().contains(path); });
    }
    bool waitAnswerEnd(qsizetype answers) {
        return test::WaitUntil([&] { return server_.answersSent().size() >= answers; });
    }

    test::TempDir dir_;
    test::TestHttpServer server_{dir_.path()};
    QWidget holder_;
    int loaded_ = 0;
    std::unique_ptr<NewsBrowser> panel_ = MakeTextNewsBrowser(holder_, [this] { ++loaded_; });
};

} // namespace

// A page and its web pictures are fetched by the panel's thread and shown, with the launcher's user
// agent; pictures from files, data addresses, resources or other schemes are not fetched, and the
// view's layout asks the network for nothing.
TEST_F(TextNewsPanelTest, ShowsPageWithWebPicturesOnly) {
    test::WriteFile(dir_.file(QStringLiteral("news/top.png")), Picture());
    test::WriteFile(dir_.file(QStringLiteral("secret.png")), Picture());
    const QString absolute = server_.url(QStringLiteral("pic.png?absolute"));
    const QString localFile = QUrl::fromLocalFile(dir_.file(QStringLiteral("secret.png"))).toString();
    test::WriteFile(dir_.file(QStringLiteral("news/page.html")),
                    (R"(<p>Server news</p><img src="../pic.png"><IMG SRC=top.png><img src=')" + absolute +
                     R"('><img src=")" + localFile + R"("><img src="data:image/png;base64,)" +
                     QString::fromLatin1(Picture().toBase64()) +
                     R"("><img src="qrc:/pic.png"><img src="ftp://127.0.0.1/pic.png">)")
                        .toUtf8());
    panel_->load(url(QStringLiteral("news/page.html")));
    ASSERT_TRUE(waitLoaded(1));

    EXPECT_EQ(loaded_, 1);
    EXPECT_TRUE(view().toPlainText().startsWith(QStringLiteral("Server news")));
    view().document()->adjustSize();
    EXPECT_EQ(PictureSize(view(), url(QStringLiteral("pic.png"))), QSize(3, 2));
    EXPECT_EQ(PictureSize(view(), url(QStringLiteral("news/top.png"))), QSize(3, 2));
    EXPECT_EQ(PictureSize(view(), QUrl(absolute)), QSize(3, 2));
    // each web address once, from the panel's thread, nothing else
    EXPECT_EQ(Sorted(server_.requests()),
              (QStringList{QStringLiteral("/news/page.html"), QStringLiteral("/news/top.png"),
                           QStringLiteral("/pic.png"), QStringLiteral("/pic.png?absolute")}));
    const QString agent = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    EXPECT_EQ(server_.userAgents(), QStringList(server_.userAgents().size(), agent));
}

// Pictures named by a local path or a file address are not read from the disk (nor a share): only
// web pictures take room on the page.
TEST_F(TextNewsPanelTest, LocalPicturesNotShown) {
    QImage big(300, 200, QImage::Format_RGB32);
    big.fill(Qt::blue);
    ASSERT_TRUE(big.save(dir_.file(QStringLiteral("big.png"))));
    const QString path = dir_.file(QStringLiteral("big.png"));
    const QByteArray local =
        ("<p>Local</p><img src=\"" + QUrl::fromLocalFile(path).toString() + "\"><img src=\"" + path +
         "\"><img src=\"qrc:/qt-project.org/styles/commonstyle/images/file-16.png\">")
            .toUtf8();
    test::WriteFile(dir_.file(QStringLiteral("local.html")), local);
    // the same with a web picture as big: the measure sees a picture shown
    test::WriteFile(dir_.file(QStringLiteral("web.html")), local + "<img src=\"big.png\">");
    for (const char* page : {"local.html", "web.html"}) {
        SCOPED_TRACE(page);
        const int before = loaded_;
        panel_->load(url(QString::fromLatin1(page)));
        ASSERT_TRUE(waitLoaded(before + 1));
        view().document()->adjustSize();
        EXPECT_EQ(view().document()->size().height() >= 200, page == std::string("web.html"))
            << view().document()->size().height();
    }
}

// A page cannot make the panel fetch without end: a picture past its own bound, and the pictures past
// the bound of them all, are left out, the page still shown.
TEST_F(TextNewsPanelTest, PicturesWithinBounds) {
    // 4 MB: under the bound of one picture (4 MiB); four of them under the bound of all (16 MiB)
    const QString big = QStringLiteral("long/4000000/pic.png");
    QByteArray html = "<p>Pictures</p><img src=\"long/5000000/pic.png\">";
    for (int i = 1; i <= 5; ++i)
        html += "<img src=\"" + big.toUtf8() + "?" + QByteArray::number(i) + "\">";
    test::WriteFile(dir_.file(QStringLiteral("pictures.html")), html);
    panel_->load(url(QStringLiteral("pictures.html")));
    ASSERT_TRUE(waitLoaded(1));

    EXPECT_TRUE(view().toPlainText().startsWith(QStringLiteral("Pictures")));
    EXPECT_TRUE(PictureSize(view(), url(QStringLiteral("long/5000000/pic.png"))).isEmpty());
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(PictureSize(view(), url(big + QStringLiteral("?%1").arg(i))), QSize(3, 2)) << i;
    EXPECT_TRUE(PictureSize(view(), url(big + QStringLiteral("?5"))).isEmpty());
}

// A page that cannot be fetched or is too long clears the panel and is not reported as loaded.
TEST_F(TextNewsPanelTest, FailedPageShowsNothing) {
    for (const QString& failing :
         {server_.url(QStringLiteral("missing.html")), server_.url(QStringLiteral("status/500/")),
          server_.url(QStringLiteral("long/2097152/first.html")),
          server_.url(QStringLiteral("endless/first.html")),
          test::UnreachableUrl(QStringLiteral("first.html"))}) {
        SCOPED_TRACE(failing.toStdString());
        const int before = loaded_;
        panel_->load(url(QStringLiteral("first.html")));
        ASSERT_TRUE(waitLoaded(before + 1));
        ASSERT_EQ(view().toPlainText(), QStringLiteral("First"));
        panel_->load(QUrl(failing));
        ASSERT_TRUE(test::WaitUntil([&] { return view().toPlainText().isEmpty(); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(loaded_, before + 1);
    }
}

// Ending the panel while the server holds the page back returns without waiting for the server: the
// fetch is stopped and the connection closed, which the server sees.
TEST_F(TextNewsPanelTest, EndsWhileTheServerStalls) {
    test::WriteFile(dir_.file(QStringLiteral("long.html")), QByteArray(64 * 1024, 'x'));
    qsizetype answers = 0;
    for (const QString& slow : {QStringLiteral("stall/long.html"), QStringLiteral("drip/100/long.html")}) {
        SCOPED_TRACE(slow.toStdString());
        panel_ = MakeTextNewsBrowser(holder_, [this] { ++loaded_; });
        panel_->load(url(slow));
        ASSERT_TRUE(waitRequest(QLatin1Char('/') + slow));
        panel_.reset();
        // the answer ended: the client hung up, long before the server would have finished
        EXPECT_TRUE(waitAnswerEnd(++answers));
        EXPECT_LT(server_.answersSent().value(answers - 1), 64 * 1024);
    }
    EXPECT_EQ(loaded_, 0);
}

// A second page asked for while the first is on its way is the only one shown, once: the first's fetch
// is stopped, or its result dropped.
TEST_F(TextNewsPanelTest, SecondLoadShowsOnlySecondPage) {
    for (const QString& first : {QStringLiteral("stall/first.html"), QStringLiteral("first.html")}) {
        SCOPED_TRACE(first.toStdString());
        loaded_ = 0;
        panel_->load(url(first));
        if (first.startsWith(QStringLiteral("stall/"))) {
            ASSERT_TRUE(waitRequest(QLatin1Char('/') + first));
        }
        panel_->load(url(QStringLiteral("second.html")));
        ASSERT_TRUE(waitLoaded(1));
        QCoreApplication::processEvents();
        EXPECT_EQ(loaded_, 1);
        EXPECT_EQ(view().toPlainText(), QStringLiteral("Second"));
    }
    // the stalled exchange was given up on by the client
    EXPECT_TRUE(test::WaitUntil([&] { return server_.answersSent().size() == server_.requests().size(); }));
}

// The fetch's refusals, each with its cause in the download code's words; a body exactly at the bound
// is whole.
TEST_F(TextNewsPanelTest, FetchErrors) {
    test::WriteFile(dir_.file(QStringLiteral("bound.html")), QByteArray(1000, 'b'));
    const std::atomic<bool> stop{false};
    NewsFetcher fetcher(QStringLiteral("orvane-test"), stop);
    const NewsFetchBounds bounds{1000};
    EXPECT_EQ(fetcher.fetch(url(QStringLiteral("bound.html")), bounds), QByteArray(1000, 'b'));
    EXPECT_EQ(server_.userAgents(), QStringList{QStringLiteral("orvane-test")});

    const QString unreachable = test::UnreachableUrl(QStringLiteral("bound.html"));
    const struct {
        QString url;
        int code;
        long status;
    } cases[] = {
        {server_.url(QStringLiteral("missing.html")), CURLE_HTTP_RETURNED_ERROR, 404},
        {server_.url(QStringLiteral("status/503/")), CURLE_HTTP_RETURNED_ERROR, 503},
        {server_.url(QStringLiteral("bigstatus/500/")), CURLE_HTTP_RETURNED_ERROR, 500},
        // announced too long, and found too long without an announced length
        {server_.url(QStringLiteral("long/1/bound.html")), CURLE_FILESIZE_EXCEEDED, 200},
        {server_.url(QStringLiteral("endless/bound.html")), CURLE_FILESIZE_EXCEEDED, 200},
        {server_.url(QStringLiteral("redirect/file%3A%2F%2F%2Fetc%2Fpasswd")), CURLE_UNSUPPORTED_PROTOCOL,
         302},
        {server_.url(QStringLiteral("loop/")), CURLE_TOO_MANY_REDIRECTS, 302},
        {unreachable, CURLE_COULDNT_CONNECT, 0},
    };
    for (const auto& refused : cases) {
        SCOPED_TRACE(refused.url.toStdString());
        const QString message = ErrorOf([&] { fetcher.fetch(QUrl(refused.url), bounds); });
        EXPECT_TRUE(
            message.contains(TransferFailureCause(refused.code, refused.status, refused.url, QString())))
            << message.toStdString();
    }
    // not a web address: refused without a request
    const qsizetype requests = server_.requests().size();
    for (const char* other : {"file:///etc/passwd", "ftp://127.0.0.1/bound.html", "data:text/html,x"})
        EXPECT_FALSE(ErrorOf([&] { fetcher.fetch(QUrl(QString::fromLatin1(other)), bounds); }).isEmpty());
    EXPECT_EQ(server_.requests().size(), requests);
}

// The stop flag ends a fetch the server holds back, from another thread, and every later one at once.
TEST_F(TextNewsPanelTest, FetchStopped) {
    test::WriteFile(dir_.file(QStringLiteral("long.html")), QByteArray(64 * 1024, 'x'));
    std::atomic<bool> stop{false};
    NewsFetcher fetcher(QStringLiteral("orvane-test"), stop);
    std::thread stopper([&] {
        test::WaitUntil([&] { return server_.requests().contains(QStringLiteral("/stall/long.html")); });
        stop = true;
    });
    const QString message = ErrorOf([&] { fetcher.fetch(url(QStringLiteral("stall/long.html")), {}); });
    stopper.join();
    EXPECT_FALSE(message.isEmpty());
    EXPECT_TRUE(waitAnswerEnd(1));
    EXPECT_FALSE(ErrorOf([&] { fetcher.fetch(url(QStringLiteral("long.html")), {}); }).isEmpty());
    EXPECT_EQ(server_.requests().size(), 1);
}

// The pictures of a page as the renderer names them: quotes of either kind or none, any letter case,
// character references, comments, the last src of a tag; web addresses only, each once, within the
// bound.
TEST(NewsPicturesTest, ReadsImageSources) {
    const QUrl page(QStringLiteral("https://news.example.org/news/index.html"));
    const struct {
        const char* html;
        QStringList pictures;
    } cases[] = {
        {R"(<img src="a.png"><img src='b.png'><img src=c.png><IMG SRC="d.png"><img alt=x src=e.png/>)",
         {"https://news.example.org/news/a.png", "https://news.example.org/news/b.png",
          "https://news.example.org/news/c.png", "https://news.example.org/news/d.png",
          "https://news.example.org/news/e.png"}},
        {R"(<img src="/top.png?a=1&amp;b=2"><img src="&#x2F;x&#47;y.png"><img src = "http://cdn.example.org/p.png">)",
         {"https://news.example.org/top.png?a=1&b=2", "https://news.example.org/x/y.png",
          "http://cdn.example.org/p.png"}},
        {R"(<!-- <img src="hidden.png"> --><img src="one.png" src="two.png"><img src="two.png"><img src="">)",
         {"https://news.example.org/news/two.png"}},
        {R"(<img src="file:///C:/secret.png"><img src="data:image/png;base64,AAAA"><img src="qrc:/x.png">)"
         R"html(<img src="javascript:alert(1)"><img src="ftp://x/y.png"><img src="https:///nohost.png">)html",
         {}},
        {R"(<p>no pictures</p><a href="x.png">x</a><imgsrc="x.png"><img/src="x.png"><img)", {}},
        // cut off at the page's end, as the renderer reads it too
        {R"(<img src="a.png)", {"https://news.example.org/news/a.png"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.html);
        QStringList found;
        for (const QUrl& url : NewsPictures(QString::fromUtf8(c.html), page, 64))
            found += url.toString();
        EXPECT_EQ(found, c.pictures);
    }
    QString many;
    for (int i = 0; i < 100; ++i)
        many += QStringLiteral("<img src=p%1.png>").arg(i);
    EXPECT_EQ(NewsPictures(many, page, 64).size(), 64);
}

// What is fetched ahead is what the view then asks for: the same addresses from the same page.
TEST(NewsPicturesTest, SameAsTheViewAsks) {
    const QUrl page(QStringLiteral("https://news.example.org/news/"));
    for (const char* html :
         {R"(<img src="a.png"><img src='b c.png'><img src=c.png?x=1&amp;y=2><IMG Src="/d.png" width=3>)",
          R"(<img src='q\'uote.png'><img src="&lt;x&gt;.png"><img src="%41.png"><img src="ü.png">)",
          R"(<img src=" spaced.png "><img src="one.png" src="two.png"><img src="#frag"><img src="?q">)",
          R"(<!-- <img src="hidden.png"> --><!DOCTYPE html><img src=//other.example.org/e.png>)",
          R"(<p><img src="a.png" / ><img src=f.png/><img alt="x>y" src="g.png"></p>)",
          R"(<img src=h.png<img src="i.png"><img src="j.png)"}) {
        SCOPED_TRACE(html);
        QStringList asked;
        TextNewsBrowser view(
            [&](const QUrl& url) {
                if (url != page)
                    asked += url.toString();
                return url == page ? QByteArray(html) : Picture();
            },
            [](const QUrl&) {});
        ASSERT_TRUE(view.showPage(page));
        view.document()->adjustSize();
        QStringList found;
        for (const QUrl& url : NewsPictures(QString::fromUtf8(html), page, 64))
            found += url.toString();
        asked.removeDuplicates();
        EXPECT_EQ(Sorted(found), Sorted(asked));
    }
}
