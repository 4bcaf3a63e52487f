#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace orvane {

// `text` with every occurrence of `old` replaced by `replacement`, left to right, without overlap.
QString ReplaceAll(const QString& text, const QString& old, const QString& replacement);

// 1-based position of the first occurrence of `pattern` in `text` at or after `start`, 0 when none.
// A Horspool search whose shift table is keyed by the low byte of each UTF-16 code unit.
int SearchPos(int start, QStringView text, QStringView pattern);

// The non-empty fields of `text` cut at any character of `delimiters`, last field first.
QStringList SplitFields(const QString& text, const QString& delimiters);

// Field `index` of a SplitFields result; raises IndexError when the entry has too few fields.
const QString& FieldAt(const QStringList& fields, qsizetype index);

// `text` as a terminal may show it: control characters (C0 but for the tab, DEL and C1) written as "\xNN",
// so that text from a server or a file name cannot move the cursor, clear the screen or forge a line.
QString TerminalSafe(const QString& text);

// "12.3 MB", "980 KB": decimal units, as download sizes are shown to players.
QString FormatBytes(qint64 bytes);

// Integer by the INI rules: optional blanks and sign, then decimal digits, or hexadecimal digits
// behind "$", "x" or "0x". Returns false when the text is not such an integer (or does not fit).
bool ParseIniInteger(QStringView text, qint64& value);

// Plain file name: not empty, not "." or "..", no character that a file name may not hold and none
// that a command interpreter would read (& ^ %).
bool IsPlainFileName(QStringView name);

} // namespace orvane
