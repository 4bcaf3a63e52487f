#include "launcher/news_pictures.h"

#include "launcher/news_browser.h"

#include <QSet>

namespace orvane {

namespace {

// Reads the page once from start to end; every step moves forward, so a page costs its length.
class PictureReader {
public:
    explicit PictureReader(QStringView html) : text_(html) {}

    // The src of the next <img> that has one; false at the page's end.
    bool next(QString& source) {
        while (at_ < text_.size()) {
            if (text_[at_++] != u'<')
                continue;
            if (startsWith(u"!--")) {
                const qsizetype end = text_.indexOf(u"-->", at_ + 3);
                at_ = end < 0 ? text_.size() : end + 3;
                continue;
            }
            if (startsWith(u"!")) { // a declaration
                const qsizetype end = text_.indexOf(u'>', at_);
                at_ = end < 0 ? text_.size() : end + 1;
                continue;
            }
            skipSpace();
            const QString tag = word().toLower();
            if (tag.isEmpty())
                continue;
            QString found;
            // the attributes, up to the tag's end or a slash
            while (at_ < text_.size()) {
                skipSpace();
                if (startsWith(u">") || startsWith(u"/"))
                    break;
                const QString key = word().toLower();
                if (key.isEmpty())
                    break;
                skipSpace();
                QString value;
                if (startsWith(u"=")) {
                    ++at_;
                    skipSpace();
                    value = word();
                } else {
                    value = QStringLiteral("1"); // a bare attribute
                }
                if (!value.isEmpty() && (key == u"src" || key == u"source"))
                    found = value;
            }
            // the rest of the tag, up to its ">", is not read
            const qsizetype end = text_.indexOf(u'>', at_);
            at_ = end < 0 ? text_.size() : end + 1;
            if (tag == u"img" && !found.isEmpty()) {
                source = found;
                return true;
            }
        }
        return false;
    }

private:
    bool startsWith(QStringView prefix) const { return text_.sliced(at_).startsWith(prefix); }

    void skipSpace() {
        while (at_ < text_.size() && text_[at_].isSpace())
            ++at_;
    }

    // A tag's name, an attribute's name or its value: in double quotes (references decoded), in single
    // quotes (as written; a backslash keeps a quote inside), or up to a blank, "<", "=", ">" or "/>".
    QString word() {
        QString word;
        if (at_ < text_.size() && text_[at_] == u'"') {
            ++at_;
            while (at_ < text_.size()) {
                const QChar c = text_[at_++];
                if (c == u'"')
                    break;
                word += c == u'&' ? reference() : QString(c);
            }
        } else if (at_ < text_.size() && text_[at_] == u'\'') {
            ++at_;
            while (at_ < text_.size()) {
                const QChar c = text_[at_++];
                if (c == u'\'' && (word.isEmpty() || word.back() != u'\\'))
                    break;
                word += c;
            }
        } else {
            while (at_ < text_.size()) {
                const QChar c = text_[at_];
                if (c == u'>' || c == u'<' || c == u'=' || c.isSpace() ||
                    (c == u'/' && at_ + 1 < text_.size() && text_[at_ + 1] == u'>'))
                    break;
                ++at_;
                word += c == u'&' ? reference() : QString(c);
            }
        }
        return word;
    }

    // After "&": a character reference up to ";" ("amp", "#38", "#x26"), or "&" itself when there is none.
    QString reference() {
        const qsizetype begin = at_;
        qsizetype end = begin;
        while (end < text_.size() && end - begin < 9 && text_[end] != u';' && !text_[end].isSpace())
            ++end;
        if (end >= text_.size() || text_[end] != u';' || end == begin)
            return QStringLiteral("&");
        const QStringView name = text_.sliced(begin, end - begin);
        QString decoded;
        if (name == u"amp")
            decoded = QStringLiteral("&");
        else if (name == u"lt")
            decoded = QStringLiteral("<");
        else if (name == u"gt")
            decoded = QStringLiteral(">");
        else if (name == u"quot")
            decoded = QStringLiteral("\"");
        else if (name == u"apos")
            decoded = QStringLiteral("'");
        else if (name.size() > 1 && name[0] == u'#') {
            const bool hex = name[1] == u'x' || name[1] == u'X';
            bool ok = false;
            const uint code = name.sliced(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10);
            if (ok && code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
                const char32_t character = code;
                decoded = QString::fromUcs4(&character, 1);
            }
        }
        if (decoded.isEmpty())
            return QStringLiteral("&");
        at_ = end + 1;
        return decoded;
    }

    QStringView text_;
    qsizetype at_ = 0;
};

} // namespace

QList<QUrl> NewsPictures(QStringView html, const QUrl& page, int most) {
    QList<QUrl> pictures;
    QSet<QUrl> seen;
    PictureReader reader(html);
    QString source;
    while (pictures.size() < most && reader.next(source)) {
        const QUrl url = page.resolved(QUrl(source));
        if (IsNewsUrl(url) && !seen.contains(url)) {
            seen.insert(url);
            pictures.append(url);
        }
    }
    return pictures;
}

} // namespace orvane
