#include "restart/script_parser.h"

#include "util/text.h"

#include <QStringList>

#include <optional>

namespace orvane::script {

namespace {

const QString UnknownCommand = QStringLiteral("unknown command");
const QString NotAPlainName = QStringLiteral("not a plain file name");
const QString OutsideTheFolder = QStringLiteral("not in the script's folder");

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

// The folder as the launcher writes it into the script: no trailing "/", except the root keeps its own.
QString FolderWithoutSlash(QString folder) {
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    return folder;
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

// Scripts are started through the runner itself; a restart script may start only the launcher.
bool IsScriptName(const QString& name) {
    return name.endsWith(u".bat", Qt::CaseInsensitive) || name.endsWith(u".cmd", Qt::CaseInsensitive);
}

} // namespace

RefusedLine::RefusedLine(int line, const QString& text, const QString& reason)
    : ScriptRefused(QStringLiteral("line %1: %2: %3").arg(line).arg(reason, text)), line_(line), text_(text),
      reason_(reason) {}

Command Parser::ParseLine(const QString& line, int lineNumber, const QString& folder) {
    using Kind = Command::Kind;
    const auto plainName = [&](const QString& name) {
        if (!IsPlainFileName(name))
            throw RefusedLine(lineNumber, line, NotAPlainName);
        return name;
    };
    const QStringList w = Words(line);
    if (w.isEmpty())
        return {Kind::Nothing, {}, {}, lineNumber};
    const QString& verb = w[0];
    if (w.size() == 2 && Same(verb, u"@echo") && Same(w[1], u"off"))
        return {Kind::Nothing, {}, {}, lineNumber};
    if (w.size() == 4 && Same(verb, u"taskkill") && Same(w[1], u"/IM") && Same(w[3], u"/F"))
        return {Kind::Kill, plainName(w[2]), {}, lineNumber};
    if (w.size() == 6 && Same(verb, u"ping") && w[1] == u"127.0.0.1" && Same(w[2], u"-n") && w[3] == u"1" &&
        w[4] == u">" && Same(w[5], u"nul"))
        return {Kind::Pause, {}, {}, lineNumber};
    if (Same(verb, u"del")) {
        if (const std::optional<QString> path = DeletePath(line)) {
            // "\" is the separator the launcher writes before the name; the folder in front of it must be
            // the script's own, character for character
            const qsizetype cut = path->lastIndexOf(u'\\');
            if (cut >= 0 && QStringView(*path).left(cut) != FolderWithoutSlash(folder))
                throw RefusedLine(lineNumber, line, OutsideTheFolder);
            return {Kind::Delete, plainName(path->mid(cut + 1)), {}, lineNumber};
        }
    }
    if (w.size() == 3 && Same(verb, u"rename"))
        return {Kind::Rename, plainName(w[1]), plainName(w[2]), lineNumber};
    if (w.size() == 2 && Same(verb, u"start"))
        return {Kind::Start, plainName(w[1]), {}, lineNumber};
    throw RefusedLine(lineNumber, line, UnknownCommand);
}

QList<Command> Parser::Parse(const QByteArray& script, const QString& folder) {
    QList<Command> commands;
    std::optional<QString> ended; // the name of the taskkill line
    bool started = false;
    const QList<QByteArray> lines = script.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray bytes = lines[i];
        if (bytes.endsWith('\r'))
            bytes.chop(1);
        // the text after the last line end is no line
        if (i + 1 == lines.size() && bytes.isEmpty())
            break;
        const QString text = QString::fromUtf8(bytes);
        const Command command = ParseLine(text, static_cast<int>(i + 1), folder);
        // the launcher ends one program and starts that one again, once
        if (command.kind == Command::Kind::Kill && ended)
            throw RefusedLine(command.line, text, QStringLiteral("a second taskkill"));
        if (command.kind == Command::Kind::Start) {
            if (started)
                throw RefusedLine(command.line, text, QStringLiteral("a second start"));
            if (IsScriptName(command.first))
                throw RefusedLine(command.line, text, QStringLiteral("starts a script"));
            if (ended != command.first)
                throw RefusedLine(command.line, text,
                                  QStringLiteral("starts another program than the one it ends"));
            started = true;
        }
        if (command.kind == Command::Kind::Kill)
            ended = command.first;
        commands << command;
    }
    return commands;
}

} // namespace orvane::script
