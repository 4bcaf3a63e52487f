#pragma once

#include <QString>
#include <QStringList>

namespace orvane {

// How a file is started: a program and its argument vector, never a command line for a shell.
struct StartCommand {
    QString program;
    QStringList arguments;
};

// The command that starts `path` according to its kind. Plain programs start directly.
StartCommand StartCommandFor(const QString& path);

// Makes the folder of `path` (up to its last "\" or "/") the process's current folder, then starts the
// file without waiting for it. A folder that cannot be made current raises IoError and starts nothing;
// a file that is missing or cannot be started is not reported.
void RunFile(const QString& path);

} // namespace orvane
