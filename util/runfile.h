#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace orvane {

// How a file is started: a program and its argument vector, never a command line for a shell.
struct StartCommand {
    QString program;
    QStringList arguments;
};

// What runs a restart script: the runner installed beside the launcher (util/runfile.cpp), or the
// system's command interpreter on Windows (util/runfile_win.cpp).
QString ScriptRunnerPath();

// The command that starts `path` according to its kind: a ".bat" script through `scriptRunner` (the
// script's path its one argument), a Windows program (".exe") through `wine` when it is on the PATH, and
// anything else directly. Empty when the file cannot be started here (a Windows program without wine).
std::optional<StartCommand> StartCommandFor(const QString& path, const QString& scriptRunner);
std::optional<StartCommand> StartCommandFor(const QString& path);
// On Windows: a ".bat" or ".cmd" script through the command interpreter `scriptRunner` (/d /s /c), and
// anything else directly; never through a search of the PATH.

#ifdef Q_OS_WIN
// The command line CreateProcessW is given for `command`, split back by the C runtime into the same
// argument vector.
QString CommandLineFor(const StartCommand& command);
#endif

// `text` as a restart script holds it for the runner that reads it: on POSIX in the file system's
// encoding, on Windows in the OEM code page, in which the command interpreter reads a script (the ANSI
// one writes accented letters as other bytes there). Nothing when a character has no byte there.
std::optional<QByteArray> ScriptBytes(const QString& text);

// Makes the folder of `path` (up to its last "\" or "/") the process's current folder, then starts the
// file in a session of its own without waiting for it. A folder that cannot be made current raises
// IoError and starts nothing; a file that is missing or cannot be started is not reported.
void RunFile(const QString& path, const QString& scriptRunner);
void RunFile(const QString& path);

} // namespace orvane
