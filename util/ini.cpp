#include "util/ini.h"

#include "util/errors.h"
#include "util/file_ops.h"
#include "util/text.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

namespace orvane {

namespace {

// ^Z: the DOS end-of-file mark that old editors leave at the end
bool isBlank(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\v' || c == u'\f' || c == u'\r' || c == QChar(0x1A);
}

QString trimmed(QStringView s) {
    qsizetype b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.mid(b, e - b).toString();
}

// The one form in which section and key names are compared, by reads and writes alike.
QString nameKey(QStringView name) {
    return trimmed(name).toCaseFolded();
}

QString decode(QByteArrayView bytes, bool bigEndian) {
    QString out(bytes.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < out.size(); ++i) {
        const auto hi = static_cast<unsigned char>(bytes[2 * i + (bigEndian ? 0 : 1)]);
        const auto lo = static_cast<unsigned char>(bytes[2 * i + (bigEndian ? 1 : 0)]);
        out[i] = QChar(char16_t((hi << 8) | lo));
    }
    return out;
}

struct LineSpan {
    qsizetype begin, contentEnd, end; // in code units
};

// Lines of `count` code units, `unit(i)` giving the i-th: each ends at CR, LF, CR LF or LF CR.
template <typename Unit> QList<LineSpan> splitLines(qsizetype count, Unit unit) {
    QList<LineSpan> lines;
    qsizetype from = 0;
    while (from < count) {
        qsizetype i = from;
        while (i < count && unit(i) != u'\r' && unit(i) != u'\n')
            ++i;
        qsizetype end = i;
        if (end < count) {
            const char16_t first = unit(end++);
            if (end < count && (unit(end) == u'\r' || unit(end) == u'\n') && unit(end) != first)
                ++end;
        }
        lines.append({from, i, end});
        from = end;
    }
    return lines;
}

} // namespace

IniFile::IniFile(QString path) : path_(std::move(path)), doc_(load(path_)) {
    index();
}

IniFile IniFile::FromBytes(const QByteArray& bytes, EightBit eightBit) {
    IniFile ini;
    ini.doc_ = parse(bytes, eightBit);
    ini.index();
    return ini;
}

IniFile::Document IniFile::load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {}; // a missing or unreadable file reads like an empty one
    return parse(file.readAll());
}

IniFile::Document IniFile::parse(const QByteArray& bytes, EightBit eightBit) {
    Document doc;
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        const bool big = bytes.startsWith("\xFE\xFF");
        doc.encoding = big ? Encoding::Utf16BE : Encoding::Utf16LE;
        doc.bom = bytes.left(2);
        const QString text = decode(QByteArrayView(bytes).sliced(2), big);
        const auto unit = [&](qsizetype i) { return text[i].unicode(); };
        for (const LineSpan& span : splitLines(text.size(), unit)) {
            doc.lines.append({text.mid(span.begin, span.contentEnd - span.begin),
                              bytes.mid(2 + 2 * span.begin, 2 * (span.contentEnd - span.begin)),
                              bytes.mid(2 + 2 * span.contentEnd, 2 * (span.end - span.contentEnd))});
        }
        return doc;
    }
    if (eightBit == EightBit::Utf8) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        (void)utf8.decode(bytes).operator QString();
        if (!utf8.hasError())
            doc.encoding = Encoding::Utf8;
    }
    const auto unit = [&](qsizetype i) { return char16_t(static_cast<unsigned char>(bytes[i])); };
    for (const LineSpan& span : splitLines(bytes.size(), unit)) {
        const QByteArray content = bytes.mid(span.begin, span.contentEnd - span.begin);
        QString text =
            doc.encoding == Encoding::Utf8 ? QString::fromUtf8(content) : QString::fromLocal8Bit(content);
        if (span.begin == 0 && text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        doc.lines.append({text, content, bytes.mid(span.contentEnd, span.end - span.contentEnd)});
    }
    return doc;
}

QString IniFile::sectionName(const QString& line, bool& isSection) {
    const QString t = trimmed(line);
    const qsizetype close = t.lastIndexOf(u']');
    isSection = t.startsWith(u'[') && close > 0;
    return isSection ? trimmed(QStringView(t).sliced(1, close - 1)) : QString();
}

bool IniFile::keyLine(const QString& line, QString& key, QString& value) {
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0)
        return false;
    key = trimmed(QStringView(line).left(eq));
    QStringView rest = QStringView(line).sliced(eq + 1);
    if (const qsizetype nul = rest.indexOf(QChar(0)); nul >= 0)
        rest.truncate(nul);
    value = trimmed(rest);
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return true;
}

void IniFile::index() {
    values_.clear();
    QHash<QString, QString>* section = nullptr;
    for (const Line& line : doc_.lines) {
        bool isSection = false;
        const QString name = sectionName(line.text, isSection);
        if (isSection) {
            const QString folded = nameKey(name);
            // of duplicate sections the first wins: later ones are not read
            section = values_.contains(folded) ? nullptr : &values_[folded];
            continue;
        }
        QString key, value;
        if (section && keyLine(line.text, key, value)) {
            const QString folded = nameKey(key);
            if (!section->contains(folded))
                section->insert(folded, value.left(MaxValueLength));
        }
    }
}

QString IniFile::ReadString(const QString& section, const QString& key, const QString& fallback) const {
    const auto s = values_.constFind(nameKey(section));
    if (s == values_.cend())
        return fallback;
    const auto k = s->constFind(nameKey(key));
    return k == s->cend() ? fallback : *k;
}

qint64 IniFile::ReadInteger(const QString& section, const QString& key, qint64 fallback) const {
    const QString text = ReadString(section, key, QString());
    qint64 value = 0;
    return !text.isNull() && ParseIniInteger(text, value) ? value : fallback;
}

QStringList IniFile::KeyNames(const QString& section) const {
    const auto s = values_.constFind(nameKey(section));
    return s == values_.cend() ? QStringList() : s->keys();
}

QByteArray IniFile::encode(Encoding encoding, const QString& text) {
    if (encoding == Encoding::Local8Bit)
        return text.toLocal8Bit();
    if (encoding == Encoding::Utf8)
        return text.toUtf8();
    QByteArray out(text.size() * 2, Qt::Uninitialized);
    const bool big = encoding == Encoding::Utf16BE;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        out[2 * i + (big ? 0 : 1)] = char(u >> 8);
        out[2 * i + (big ? 1 : 0)] = char(u & 0xFF);
    }
    return out;
}

IniFile::Line IniFile::makeLine(Encoding encoding, const QString& text, const QByteArray& end) {
    return {text, encode(encoding, text), end};
}

QByteArray IniFile::lineEnd(const Document& doc) {
    // keep the file's own convention, as its first line end shows; a new file gets the CR LF that
    // Windows tools write
    for (const Line& line : doc.lines) {
        if (!line.end.isEmpty())
            return line.end;
    }
    return encode(doc.encoding, QStringLiteral("\r\n"));
}

IniFile::KeyPos IniFile::find(const Document& doc, const QString& section, const QString& key) {
    KeyPos pos;
    const QString wantSection = nameKey(section);
    const QString wantKey = nameKey(key);
    bool inSection = false;
    for (qsizetype i = 0; i < doc.lines.size(); ++i) {
        bool isSection = false;
        const QString name = sectionName(doc.lines[i].text, isSection);
        if (isSection) {
            if (inSection)
                break; // the first section of that name is the one that is read and written
            if (nameKey(name) == wantSection) {
                inSection = true;
                pos.section = i;
                pos.insertAt = i + 1;
            }
            continue;
        }
        if (!inSection)
            continue;
        QString k, v;
        if (keyLine(doc.lines[i].text, k, v) && nameKey(k) == wantKey) {
            pos.key = i;
            return pos;
        }
        if (!trimmed(doc.lines[i].text).isEmpty())
            pos.insertAt = i + 1; // after the section's last non-blank line
    }
    return pos;
}

void IniFile::refuse() const {
    throw Error(QStringLiteral("Unable to write to %1").arg(path_));
}

void IniFile::save(const Document& doc) const {
    // a link at the name would have the file written wherever it points; a read-only file stays as it is
    if (!MayReplace(path_))
        refuse();
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly))
        refuse();
    bool ok = file.write(doc.bom) == doc.bom.size();
    for (const Line& line : doc.lines)
        ok = ok && file.write(line.content) == line.content.size() && file.write(line.end) == line.end.size();
    if (!ok || !file.commit())
        refuse();
}

void IniFile::WriteString(const QString& section, const QString& key, const QString& value) {
    const auto breaksLine = [](const QString& s) { return s.contains(u'\n') || s.contains(u'\r'); };
    if (breaksLine(section) || breaksLine(key) || breaksLine(value) || key.contains(u'='))
        refuse();
    const QString text = trimmed(key) + u'=' + value;
    bool isSection = false;
    sectionName(text, isSection);
    if (isSection)
        refuse(); // "[a]=1" would start a section "a"
    Document doc = load(path_);
    const QByteArray eol = lineEnd(doc);
    const KeyPos pos = find(doc, section, key);
    if (pos.key >= 0) {
        // the key's own line gets the new value; its name as spelt in the file and its line end stay
        Line& line = doc.lines[pos.key];
        const qsizetype eq = line.text.indexOf(u'=');
        // '=' is one byte in the 8-bit encodings and never part of another character's bytes
        const qsizetype keyBytes = doc.encoding == Encoding::Local8Bit || doc.encoding == Encoding::Utf8
                                       ? line.content.indexOf('=') + 1
                                       : 2 * (eq + 1);
        line.text = line.text.left(eq + 1) + value;
        line.content = line.content.left(keyBytes) + encode(doc.encoding, value);
    } else {
        // the line before an insertion must end in a line break
        auto terminate = [&](qsizetype index) {
            if (index >= 0 && doc.lines[index].end.isEmpty())
                doc.lines[index].end = eol;
        };
        if (pos.section >= 0) {
            terminate(pos.insertAt - 1);
            doc.lines.insert(pos.insertAt, makeLine(doc.encoding, text, eol));
        } else {
            terminate(doc.lines.size() - 1);
            doc.lines.append(makeLine(doc.encoding, u'[' + trimmed(section) + u']', eol));
            doc.lines.append(makeLine(doc.encoding, text, eol));
        }
    }
    save(doc);
    doc_ = std::move(doc);
    index();
}

void IniFile::WriteInteger(const QString& section, const QString& key, qint64 value) {
    WriteString(section, key, QString::number(value));
}

void IniFile::DeleteKey(const QString& section, const QString& key) {
    Document doc = load(path_);
    const KeyPos pos = find(doc, section, key);
    if (pos.key < 0)
        return;
    doc.lines.removeAt(pos.key);
    save(doc);
    doc_ = std::move(doc);
    index();
}

} // namespace orvane
