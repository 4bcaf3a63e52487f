#include "util/ini.h"

#include "util/errors.h"
#include "util/text.h"

#include <QFile>
#include <QSaveFile>

#include <sys/stat.h>
#include <unistd.h>

namespace orvane {

namespace {

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

QString trimmed(QStringView s) {
    qsizetype b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.mid(b, e - b).toString();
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

} // namespace

IniFile::IniFile(QString path) : path_(std::move(path)), doc_(load(path_)) {
    index();
}

IniFile IniFile::FromBytes(const QByteArray& bytes) {
    IniFile ini;
    ini.doc_ = parse(bytes);
    ini.index();
    return ini;
}

IniFile::Document IniFile::load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {}; // a missing or unreadable file reads like an empty one
    return parse(file.readAll());
}

IniFile::Document IniFile::parse(const QByteArray& bytes) {
    Document doc;
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        const bool big = bytes.startsWith("\xFE\xFF");
        doc.encoding = big ? Encoding::Utf16BE : Encoding::Utf16LE;
        doc.bom = bytes.left(2);
        const QString text = decode(QByteArrayView(bytes).sliced(2), big);
        qsizetype from = 0;
        while (from < text.size()) {
            qsizetype nl = text.indexOf(u'\n', from);
            const qsizetype end = nl < 0 ? text.size() : nl + 1;
            const QStringView whole = QStringView(text).mid(from, end - from);
            QStringView body = nl < 0 ? whole : whole.chopped(1);
            if (body.endsWith(u'\r'))
                body.chop(1);
            doc.lines.append({body.toString(), encode(doc.encoding, whole.toString())});
            from = end;
        }
        return doc;
    }
    qsizetype from = 0;
    while (from < bytes.size()) {
        qsizetype nl = bytes.indexOf('\n', from);
        const qsizetype end = nl < 0 ? bytes.size() : nl + 1;
        const QByteArray whole = bytes.mid(from, end - from);
        QByteArrayView body(whole);
        if (nl >= 0)
            body.chop(1);
        if (body.endsWith('\r'))
            body.chop(1);
        QString text = QString::fromLocal8Bit(body);
        if (from == 0 && text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        doc.lines.append({text, whole});
        from = end;
    }
    return doc;
}

QString IniFile::sectionName(const QString& line, bool& isSection) {
    const QString t = trimmed(line);
    isSection = t.startsWith(u'[');
    if (!isSection)
        return {};
    qsizetype close = t.indexOf(u']');
    return trimmed(QStringView(t).mid(1, close < 0 ? -1 : close - 1));
}

bool IniFile::keyLine(const QString& line, QString& key, QString& value) {
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0)
        return false;
    key = trimmed(QStringView(line).left(eq));
    value = trimmed(QStringView(line).mid(eq + 1));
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
            const QString lower = name.toLower();
            // of duplicate sections the first wins: later ones are not read
            section = values_.contains(lower) ? nullptr : &values_[lower];
            continue;
        }
        QString key, value;
        if (section && keyLine(line.text, key, value)) {
            const QString lower = key.toLower();
            if (!section->contains(lower))
                section->insert(lower, value.left(MaxValueLength));
        }
    }
}

QString IniFile::ReadString(const QString& section, const QString& key, const QString& fallback) const {
    const auto s = values_.constFind(trimmed(section).toLower());
    if (s == values_.cend())
        return fallback;
    const auto k = s->constFind(trimmed(key).toLower());
    return k == s->cend() ? fallback : *k;
}

qint64 IniFile::ReadInteger(const QString& section, const QString& key, qint64 fallback) const {
    const auto s = values_.constFind(trimmed(section).toLower());
    if (s == values_.cend())
        return fallback;
    const auto k = s->constFind(trimmed(key).toLower());
    qint64 value = 0;
    return k != s->cend() && ParseIniInteger(*k, value) ? value : fallback;
}

QStringList IniFile::KeyNames(const QString& section) const {
    const auto s = values_.constFind(trimmed(section).toLower());
    return s == values_.cend() ? QStringList() : s->keys();
}

QByteArray IniFile::encode(Encoding encoding, const QString& text) {
    if (encoding == Encoding::Local8Bit)
        return text.toLocal8Bit();
    QByteArray out(text.size() * 2, Qt::Uninitialized);
    const bool big = encoding == Encoding::Utf16BE;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        out[2 * i + (big ? 0 : 1)] = char(u >> 8);
        out[2 * i + (big ? 1 : 0)] = char(u & 0xFF);
    }
    return out;
}

QByteArray IniFile::lineEnd(const Document& doc) {
    // keep the file's own convention; a new file gets the CR LF that Windows tools write
    const QByteArray lf = encode(doc.encoding, QStringLiteral("\n"));
    const QByteArray crlf = encode(doc.encoding, QStringLiteral("\r\n"));
    for (const Line& line : doc.lines) {
        if (line.raw.endsWith(lf))
            return line.raw.endsWith(crlf) ? crlf : lf;
    }
    return crlf;
}

IniFile::KeyPos IniFile::find(const Document& doc, const QString& section, const QString& key) {
    KeyPos pos;
    const QString wantSection = trimmed(section);
    const QString wantKey = trimmed(key);
    bool inSection = false;
    for (qsizetype i = 0; i < doc.lines.size(); ++i) {
        bool isSection = false;
        const QString name = sectionName(doc.lines[i].text, isSection);
        if (isSection) {
            if (inSection)
                break; // the first section of that name is the one that is read and written
            if (name.compare(wantSection, Qt::CaseInsensitive) == 0) {
                inSection = true;
                pos.section = i;
                pos.insertAt = i + 1;
            }
            continue;
        }
        if (!inSection)
            continue;
        QString k, v;
        if (keyLine(doc.lines[i].text, k, v) && k.compare(wantKey, Qt::CaseInsensitive) == 0) {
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
    // A file without any write permission is read-only, also for a user whom the system would let through.
    struct stat st {};
    const QByteArray native = QFile::encodeName(path_);
    // a link at the name, even one to nowhere, would have the file written wherever it points
    if (::lstat(native.constData(), &st) == 0 && S_ISLNK(st.st_mode))
        refuse();
    if (::stat(native.constData(), &st) == 0 &&
        (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0 || ::access(native.constData(), W_OK) != 0))
        refuse();
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly))
        refuse();
    bool ok = file.write(doc.bom) == doc.bom.size();
    for (const Line& line : doc.lines)
        ok = ok && file.write(line.raw) == line.raw.size();
    if (!ok || !file.commit())
        refuse();
}

void IniFile::WriteString(const QString& section, const QString& key, const QString& value) {
    if (value.contains(u'\n') || value.contains(u'\r') || section.contains(u'\n') || key.contains(u'\n') ||
        key.contains(u'=') || section.contains(u']'))
        refuse();
    Document doc = load(path_);
    const QByteArray eol = lineEnd(doc);
    const QByteArray lf = encode(doc.encoding, QStringLiteral("\n"));
    const QString text = trimmed(key) + u'=' + value;
    const KeyPos pos = find(doc, section, key);
    if (pos.key >= 0) {
        // the key's own line gets the new value; its name as spelt in the file and its line end stay
        Line& line = doc.lines[pos.key];
        const QByteArray end = line.raw.endsWith(eol) ? eol : line.raw.endsWith(lf) ? lf : QByteArray();
        const QString replaced = line.text.left(line.text.indexOf(u'=') + 1) + value;
        line = {replaced, encode(doc.encoding, replaced) + end};
    } else {
        // the line before an insertion must end in a line break
        auto terminate = [&](qsizetype index) {
            if (index < 0)
                return;
            QByteArray& raw = doc.lines[index].raw;
            // a carriage return already at its end stays part of the line end, not of the value
            if (!raw.endsWith(lf))
                raw += raw.endsWith(encode(doc.encoding, QStringLiteral("\r"))) ? lf : eol;
        };
        if (pos.section >= 0) {
            terminate(pos.insertAt - 1);
            doc.lines.insert(pos.insertAt, {text, encode(doc.encoding, text) + eol});
        } else {
            terminate(doc.lines.size() - 1);
            const QString header = u'[' + trimmed(section) + u']';
            doc.lines.append({header, encode(doc.encoding, header) + eol});
            doc.lines.append({text, encode(doc.encoding, text) + eol});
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
