// The news panel without the browser engine: only web addresses are fetched and opened.
#include "launcher/text_news_browser.h"

#include "util/errors.h"

#include "tests/support/png.h"
#include "tests/support/qt_print.h"
#include "tests/support/testutil.h"

#include <QBuffer>
#include <QImage>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace orvane;

namespace {

// A PNG picture of 3x2 pixels.
QByteArray Picture() {
    return orvane::test::PngBytes();
}

// The download code's side: the pages and pictures it would bring, and every address it was asked for.
struct Web {
    QHash<QString, QByteArray> content;
    QStringList asked;
    QList<QUrl> opened;

    TextNewsBrowser::Fetch fetch() {
        return [this](const QUrl& url) {
            asked += url.toString();
            const auto found = content.constFind(url.toString());
            if (found == content.constEnd())
                throw Error(QStringLiteral("404"));
            return *found;
        };
    }
    TextNewsBrowser::OpenLink open() {
        return [this](const QUrl& url) { opened += url; };
    }
};

} // namespace

// A page is fetched only from http and https addresses with a host; anything else leaves the panel
// empty without a fetch, and so does a failed one.
TEST(NewsBrowserTest, PagesFromTheWebOnly) {
    Web web;
    web.content[QStringLiteral("https://news.example.org/")] = "<p>Server news</p>";
    web.content[QStringLiteral("http://news.example.org/old")] = "<p>Old news</p>";
    TextNewsBrowser browser(web.fetch(), web.open());

    EXPECT_TRUE(browser.showPage(QUrl(QStringLiteral("https://news.example.org/"))));
    EXPECT_EQ(browser.toPlainText(), QStringLiteral("Server news"));
    EXPECT_TRUE(browser.showPage(QUrl(QStringLiteral("http://news.example.org/old"))));
    EXPECT_EQ(browser.toPlainText(), QStringLiteral("Old news"));

    for (const char* refused :
         {"file:///C:/Windows/win.ini", "ftp://news.example.org/", "javascript:alert(1)",
          "qrc:/assets/skin.png", "data:text/html,<p>x</p>", "https:///no-host", ""}) {
        SCOPED_TRACE(refused);
        web.asked.clear();
        EXPECT_FALSE(browser.showPage(QUrl(QString::fromLatin1(refused))));
        EXPECT_TRUE(web.asked.isEmpty());
        EXPECT_TRUE(browser.toPlainText().isEmpty());
    }
    EXPECT_FALSE(browser.showPage(QUrl(QStringLiteral("https://news.example.org/missing"))));
    EXPECT_TRUE(browser.toPlainText().isEmpty());
}

// Pictures come from the web, relative ones from beside the page; local files, resources and data
// addresses are never read.
TEST(NewsBrowserTest, PicturesFromTheWebOnly) {
    Web web;
    web.content[QStringLiteral("https://news.example.org/news/")] =
        R"(<img src="pic.png"><img src="/top.png"><img src="file:///C:/secret.png">)"
        R"(<img src="qrc:/assets/icon.png"><img src="data:image/png;base64,AAAA"><img src="ftp://x/y.png">)";
    web.content[QStringLiteral("https://news.example.org/news/pic.png")] = Picture();
    web.content[QStringLiteral("https://news.example.org/top.png")] = Picture();
    TextNewsBrowser browser(web.fetch(), web.open());
    ASSERT_TRUE(browser.showPage(QUrl(QStringLiteral("https://news.example.org/news/"))));
    // the layout asks for the pictures
    browser.document()->adjustSize();
    web.asked.sort();
    EXPECT_EQ(web.asked, (QStringList{QStringLiteral("https://news.example.org/news/"),
                                      QStringLiteral("https://news.example.org/news/pic.png"),
                                      QStringLiteral("https://news.example.org/top.png")}));
    EXPECT_EQ(browser.loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("pic.png")))
                  .value<QImage>()
                  .size(),
              QSize(3, 2));
    EXPECT_FALSE(
        browser.loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("file:///C:/secret.png")))
            .isValid());
    // no style sheet is fetched
    EXPECT_FALSE(
        browser.loadResource(QTextDocument::StyleSheetResource, QUrl(QStringLiteral("style.css"))).isValid());
}

// A picture on this machine's disk is neither laid out nor drawn: Qt's own handler would read a local
// path or a file address by itself, past loadResource.
TEST(NewsBrowserTest, LocalPicturesTakeNoRoom) {
    const orvane::test::TempDir dir;
    const QByteArray bigPng = orvane::test::PngBytes(QSize(400, 300), Qt::blue);
    const QString local = dir.file(QStringLiteral("local.png"));
    orvane::test::WriteFile(local, bigPng);

    Web web;
    web.content[QStringLiteral("https://news.example.org/local")] =
        "<img src=\"" + QUrl::fromLocalFile(local).toEncoded() + "\"><img src=\"" + local.toUtf8() + "\">";
    web.content[QStringLiteral("https://news.example.org/web")] = "<img src=\"big.png\">";
    web.content[QStringLiteral("https://news.example.org/big.png")] = bigPng;
    TextNewsBrowser browser(web.fetch(), web.open());
    ASSERT_TRUE(browser.showPage(QUrl(QStringLiteral("https://news.example.org/local"))));
    browser.document()->setTextWidth(800);
    EXPECT_LT(browser.document()->size().height(), 100);
    // the same picture from the web takes its room
    ASSERT_TRUE(browser.showPage(QUrl(QStringLiteral("https://news.example.org/web"))));
    browser.document()->setTextWidth(800);
    EXPECT_GE(browser.document()->size().height(), 300);
}

// A page cannot make the launcher fetch without end: pictures beyond the bound are left out.
TEST(NewsBrowserTest, PicturesBounded) {
    Web web;
    QByteArray html;
    for (int i = 0; i < TextNewsBrowser::MostPictures + 10; ++i)
        html += "<img src=\"p" + QByteArray::number(i) + ".png\">";
    web.content[QStringLiteral("https://news.example.org/")] = html;
    TextNewsBrowser browser(web.fetch(), web.open());
    ASSERT_TRUE(browser.showPage(QUrl(QStringLiteral("https://news.example.org/"))));
    browser.document()->adjustSize();
    EXPECT_EQ(web.asked.size(), 1 + TextNewsBrowser::MostPictures);
}

// Links go to the desktop only when they are web addresses, relative ones resolved against the page.
TEST(NewsBrowserTest, LinksOpenedForTheWebOnly) {
    Web web;
    web.content[QStringLiteral("https://news.example.org/news/")] = "<a href=\"more.html\">more</a>";
    TextNewsBrowser browser(web.fetch(), web.open());
    ASSERT_TRUE(browser.showPage(QUrl(QStringLiteral("https://news.example.org/news/"))));
    for (const char* link : {"more.html", "http://forum.example.org/", "file:///C:/Windows/system32/calc.exe",
                             "javascript:alert(1)", "mailto:a@example.org", "ms-settings:"})
        Q_EMIT browser.anchorClicked(QUrl(QString::fromLatin1(link)));
    EXPECT_EQ(web.opened, (QList<QUrl>{QUrl(QStringLiteral("https://news.example.org/news/more.html")),
                                       QUrl(QStringLiteral("http://forum.example.org/"))}));
}
