#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <stdexcept>

namespace orvane::script {

// One line of a restart script, with the meaning the command interpreter gives it. Every name is a
// plain file name in the script's own folder.
struct Command {
    enum class Kind {
        Nothing, // "@echo off" or a blank line
        Kill,    // taskkill /IM <name> /F: end the processes running the file <name> of the script's folder
        Pause,   // ping 127.0.0.1 -n 1 > nul: let the ended processes go
        Delete,  // del "<name>" or del "<script's folder>\<name>"
        Rename,  // rename <from> <to>
        Start,   // start <name>: the launcher that the taskkill line ended
    };

    Kind kind = Kind::Nothing;
    QString first;  // the name (Kill, Delete, Start) or the old name (Rename)
    QString second; // the new name (Rename)
    int line = 0;   // 1-based line number in the script

    bool operator==(const Command&) const = default;
};

// A script that the runner does not run at all.
class ScriptRefused : public std::runtime_error {
public:
    explicit ScriptRefused(const QString& reason) : std::runtime_error(reason.toStdString()) {}
};

// The line that makes the parser refuse the script: "line <n>: <reason>: <text>".
class RefusedLine : public ScriptRefused {
public:
    RefusedLine(int line, const QString& text, const QString& reason);
    int line() const { return line_; }
    const QString& text() const { return text_; }
    const QString& reason() const { return reason_; }

private:
    int line_;
    QString text_;
    QString reason_;
};

// Reads a whole script before anything of it runs, so a script with one line it does not accept is
// refused as a whole. It accepts exactly the lines the launcher writes (update/install/selfupdate.cpp):
//
//   @echo off
//   taskkill /IM <name> /F
//   ping 127.0.0.1 -n 1 > nul
//   del "<folder>\<name>"  or  del "<name>"
//   rename <name> <name>
//   start <name>
//
// and blank lines. <name> is a plain file name (IsPlainFileName), <folder> the script's folder exactly as
// given. A script has at most one taskkill and at most one start; start comes after the taskkill and names
// the same file, which is no script (.bat, .cmd). Lines end in CR LF or LF; text is UTF-8. Command words
// and switches match without regard to case, as the command interpreter's do; names are taken as they
// stand.
class Parser final {
public:
    // `folder`: the script's folder, an absolute native path (a trailing "/" is ignored). Raises
    // RefusedLine for the first line that is refused.
    static QList<Command> Parse(const QByteArray& script, const QString& folder);
    // One line without its line end, on its own (the rules between lines are Parse's); raises
    // RefusedLine(lineNumber, ...) when it is refused.
    static Command ParseLine(const QString& line, int lineNumber, const QString& folder);
};

} // namespace orvane::script
