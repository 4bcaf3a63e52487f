#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <stdexcept>

namespace orvane::script {

// One line of a restart script, with the meaning the command interpreter gives it.
struct Command {
    enum class Kind {
        Nothing, // "@echo off" or a blank line
        Kill,    // taskkill /IM <name> /F: end every process whose executable is called <name>
        Pause,   // ping 127.0.0.1 -n 1 > nul: let the ended processes go
        Delete,  // del "<path>"
        Rename,  // rename <from> <to>, within the script's folder
        Start,   // start <name>
    };

    Kind kind = Kind::Nothing;
    QString first;  // the name (Kill, Start), the path as written (Delete) or the old name (Rename)
    QString second; // the new name (Rename)
    int line = 0;   // 1-based line number in the script

    bool operator==(const Command&) const = default;
};

// A line that is not one of the commands above.
class UnsupportedLine : public std::runtime_error {
public:
    UnsupportedLine(int line, const QString& text);
    int line() const { return line_; }
    const QString& text() const { return text_; }

private:
    int line_;
    QString text_;
};

// Reads a whole script before anything of it runs, so a script with one line it does not know is
// refused as a whole. Lines end in CR LF or LF; text is UTF-8. Command words and switches match without
// regard to case, as the command interpreter's do; names and paths are taken as they stand.
class Parser final {
public:
    // Raises UnsupportedLine for the first line that is not a known command.
    static QList<Command> Parse(const QByteArray& script);
    // One line without its line end; raises UnsupportedLine(lineNumber, ...) when it is not known.
    static Command ParseLine(const QString& line, int lineNumber);
};

} // namespace orvane::script
