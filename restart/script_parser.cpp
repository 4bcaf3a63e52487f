#include "restart/script_parser.h"

#include "util/text.h"

#include <QStringList>

namespace orvane::script {

namespace {

bool IsBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

QStringList Words(const QString& line) {
    QStringList words;
    QString word;
    for (const QChar c : line) {
        if (IsBlank(c)) {
            if (!word.isEmpty())
                words << std::exchange(word, QString());
        } else {
            word += c;
        }
    }
    if (!word.isEmpty())
        words << word;
    return words;
}

bool Same(const QString& a, QStringView b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// `del "<path>"`: one quoted path. No wildcards: this runner does not expand them, and a pattern must
// never delete more than the one file it names.
std::optional<QString> DeletePath(const QString& line) {
    qsizetype at = 0;
    while (at < line.size() && IsBlank(line[at]))
        ++at;
    if (!line.mid(at, 3).startsWith(u"del", Qt::CaseInsensitive) || at + 3 >= line.size() ||
        !IsBlank(line[at + 3]))
        return std::nullopt;
    at += 3;
    while (at < line.size() && IsBlank(line[at]))
        ++at;
    QString rest = line.mid(at);
    while (!rest.isEmpty() && IsBlank(rest.back()))
        rest.chop(1);
    if (rest.size() < 3 || rest.front() != u'"' || rest.back() != u'"')
        return std::nullopt;
    const QString path = rest.mid(1, rest.size() - 2);
    for (const QChar c : path) {
        if (c == u'*' || c == u'?' || c == u'"' || c.unicode() < 0x20)
            return std::nullopt;
    }
    return path;
}

} // namespace

UnsupportedLine::UnsupportedLine(int line, const QString& text)
    : std::runtime_error(
          QStringLiteral("line %1: unsupported command: %2").arg(line).arg(text).toStdString()),
      line_(line), text_(text) {}

Command Parser::ParseLine(const QString& line, int lineNumber) {
    using Kind = Command::Kind;
    const QStringList w = Words(line);
    if (w.isEmpty())
        return {Kind::Nothing, {}, {}, lineNumber};
    const QString& verb = w[0];
    if (w.size() == 2 && Same(verb, u"@echo") && Same(w[1], u"off"))
        return {Kind::Nothing, {}, {}, lineNumber};
    if (w.size() == 4 && Same(verb, u"taskkill") && Same(w[1], u"/IM") && Same(w[3], u"/F") &&
        IsPlainFileName(w[2]))
        return {Kind::Kill, w[2], {}, lineNumber};
    if (w.size() == 6 && Same(verb, u"ping") && w[1] == u"127.0.0.1" && Same(w[2], u"-n") && w[3] == u"1" &&
        w[4] == u">" && Same(w[5], u"nul"))
        return {Kind::Pause, {}, {}, lineNumber};
    if (Same(verb, u"del")) {
        if (const std::optional<QString> path = DeletePath(line))
            return {Kind::Delete, *path, {}, lineNumber};
    }
    if (w.size() == 3 && Same(verb, u"rename") && IsPlainFileName(w[1]) && IsPlainFileName(w[2]))
        return {Kind::Rename, w[1], w[2], lineNumber};
    if (w.size() == 2 && Same(verb, u"start") && IsPlainFileName(w[1]))
        return {Kind::Start, w[1], {}, lineNumber};
    throw UnsupportedLine(lineNumber, line);
}

QList<Command> Parser::Parse(const QByteArray& script) {
    QList<Command> commands;
    const QList<QByteArray> lines = script.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray bytes = lines[i];
        if (bytes.endsWith('\r'))
            bytes.chop(1);
        // the text after the last line end is no line
        if (i + 1 == lines.size() && bytes.isEmpty())
            break;
        commands << ParseLine(QString::fromUtf8(bytes), static_cast<int>(i + 1));
    }
    return commands;
}

} // namespace orvane::script
