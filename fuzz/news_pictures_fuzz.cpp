// The news panel's picture addresses on arbitrary pages: every address is a web address with a host,
// none comes twice, there are never more than asked for, and a smaller bound keeps the first ones.
#include "fuzz/fuzz_support.h"
#include "launcher/news_browser.h"
#include "launcher/news_pictures.h"

#include <QSet>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString html = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QUrl page(QStringLiteral("https://news.example.org/news/index.html"));
    const QList<QUrl> pictures = orvane::NewsPictures(html, page, 64);
    orvane::fuzz::Check(pictures.size() <= 64, "more pictures than the bound");
    QSet<QUrl> seen;
    for (const QUrl& url : pictures) {
        orvane::fuzz::Check(orvane::IsNewsUrl(url), "a picture that is not a web address");
        orvane::fuzz::Check(!seen.contains(url), "a picture named twice");
        seen.insert(url);
    }
    const QList<QUrl> first = orvane::NewsPictures(html, page, 3);
    orvane::fuzz::Check(first == pictures.mid(0, 3), "a smaller bound does not keep the first pictures");
    return 0;
}
