#include "util/text.h"

#include <QLocale>

#include "util/errors.h"

#include <array>

namespace orvane {

QString ReplaceAll(const QString& text, const QString& old, const QString& replacement) {
    if (old.isEmpty())
        return text;
    QString result;
    qsizetype from = 0;
    for (qsizetype at = text.indexOf(old, from, Qt::CaseSensitive); at >= 0;
         at = text.indexOf(old, from, Qt::CaseSensitive)) {
        result += QStringView(text).mid(from, at - from);
        result += replacement;
        from = at + old.size();
    }
    result += QStringView(text).mid(from);
    return result;
}

int SearchPos(int start, QStringView text, QStringView pattern) {
    const qsizetype m = pattern.size();
    const qsizetype n = text.size();
    if (m == 0 || start < 1)
        return 0;
    std::array<qsizetype, 256> shift;
    shift.fill(m);
    for (qsizetype i = m; i >= 1; --i) {
        const auto b = static_cast<unsigned char>(pattern[i - 1].unicode() & 0xFF);
        if (shift[b] == m)
            shift[b] = m - i;
    }
    const QChar last = pattern[m - 1];
    // e is the 1-based position under the pattern's last unit
    for (qsizetype e = start + m - 1; e <= n;) {
        const QChar t = text[e - 1];
        if (t != last) {
            const qsizetype s = shift[t.unicode() & 0xFF];
            e += s == 0 ? 1 : s;
            continue;
        }
        if (m == 1)
            return static_cast<int>(e);
        qsizetype j = m - 1;
        while (j >= 1 && pattern[j - 1] == text[e - m + j - 1])
            --j;
        if (j == 0)
            return static_cast<int>(e - m + 1);
        ++e;
    }
    return 0;
}

QStringList SplitFields(const QString& text, const QString& delimiters) {
    QStringList list;
    QStringView s(text);
    for (;;) {
        qsizetype k = 0; // 1-based position of the last delimiter
        for (qsizetype i = s.size(); i >= 1; --i) {
            const QChar c = s[i - 1];
            if (c != QChar(u'\0') && delimiters.contains(c)) {
                k = i;
                break;
            }
        }
        const QStringView field = s.mid(k);
        if (!field.isEmpty())
            list.append(field.toString());
        if (k == 0)
            break;
        s = s.left(k - 1);
    }
    return list;
}

const QString& FieldAt(const QStringList& fields, qsizetype index) {
    if (index < 0 || index >= fields.size())
        throw IndexError(index);
    return fields[index];
}

namespace {
int digitValue(char16_t u, int base) {
    int d = -1;
    if (u >= u'0' && u <= u'9')
        d = u - u'0';
    else if (u >= u'a' && u <= u'f')
        d = u - u'a' + 10;
    else if (u >= u'A' && u <= u'F')
        d = u - u'A' + 10;
    return d < base ? d : -1;
}
} // namespace

bool ParseIniInteger(QStringView text, qint64& value) {
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    int base = 10;
    if (text.mid(i).startsWith(u"0x", Qt::CaseInsensitive)) {
        base = 16;
        i += 2;
    } else if (i < text.size() && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')) {
        base = 16;
        ++i;
    }
    const QStringView digits = text.mid(i);
    if (digits.isEmpty())
        return false;
    quint64 result = 0;
    for (const QChar c : digits) {
        const int d = digitValue(c.unicode(), base);
        if (d < 0)
            return false;
        result = result * base + d;
        if (result > (quint64(1) << 62))
            return false;
    }
    value = negative ? -qint64(result) : qint64(result);
    return true;
}

bool IsPlainFileName(QStringView name) {
    if (name.isEmpty() || name == u"." || name == u"..")
        return false;
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || QStringView(u"\\/:*?\"<>|&^%").contains(c))
            return false;
    }
    return true;
}

QString FormatBytes(qint64 bytes) {
    const QLocale c = QLocale::c();
    if (bytes < 1000)
        return QStringLiteral("%1 B").arg(bytes);
    if (bytes < 1000 * 1000)
        return c.toString(double(bytes) / 1e3, 'f', 0) + QStringLiteral(" KB");
    if (bytes < qint64(1000) * 1000 * 1000)
        return c.toString(double(bytes) / 1e6, 'f', 1) + QStringLiteral(" MB");
    return c.toString(double(bytes) / 1e9, 'f', 2) + QStringLiteral(" GB");
}

QString TerminalSafe(const QString& text) {
    QString safe;
    safe.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\t') || (u >= 0x7F && u <= 0x9F))
            safe += QStringLiteral("\\x%1").arg(unsigned(u), 2, 16, QLatin1Char('0'));
        else
            safe += c;
    }
    return safe;
}

} // namespace orvane
