// Runs a restart script written by the launcher: ends the running launcher, swaps in its new executable
// and starts it again. Only the script's own few commands are understood; there is no shell.
#include "restart/script_parser.h"
#include "restart/script_runner.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <unistd.h>

namespace {

constexpr qint64 MaxScriptSize = 1 << 20;

void Complain(const QString& message) {
    std::fputs(("orvane-script: " + message + "\n").toLocal8Bit().constData(), stderr);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2) {
        Complain(QStringLiteral("usage: orvane-script <script.bat>"));
        return 2;
    }
    const QFileInfo script(arguments[1]);
    const QString folder = script.absolutePath();
    if (::chdir(QFile::encodeName(folder).constData()) != 0) {
        Complain(QStringLiteral("cannot change to the folder %1").arg(folder));
        return 2;
    }
    QFile file(script.absoluteFilePath());
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxScriptSize) {
        Complain(QStringLiteral("cannot read %1").arg(file.fileName()));
        return 2;
    }
    const QByteArray text = file.read(MaxScriptSize);
    file.close();

    QList<orvane::script::Command> commands;
    try {
        commands = orvane::script::Parser::Parse(text);
    } catch (const orvane::script::UnsupportedLine& refused) {
        Complain(QString::fromStdString(refused.what()));
        return 2;
    }
    orvane::script::Runner runner(folder, QCoreApplication::applicationFilePath(),
                                  [](int line, const QString& message) {
                                      Complain(QStringLiteral("line %1: %2").arg(line).arg(message));
                                  });
    return runner.Run(commands) ? 0 : 1;
}
