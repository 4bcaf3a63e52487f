// Runs a restart script written by the launcher: ends the running launcher, swaps in its new executable
// and starts it again. Only the lines the launcher writes are accepted, for this launcher's folder only;
// there is no shell.
#include "restart/script_parser.h"
#include "restart/script_runner.h"
#include "util/errors.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

namespace {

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
    try {
        const orvane::script::ScriptFolder folder(script.absolutePath());
        // the whole script is read and checked before any line of it runs
        const QList<orvane::script::Command> commands =
            orvane::script::Parser::Parse(folder.ReadScript(script.fileName()), folder.path());
        orvane::script::Runner runner(folder, [](int line, const QString& message) {
            Complain(QStringLiteral("line %1: %2").arg(line).arg(message));
        });
        return runner.Run(commands) ? 0 : 1;
    } catch (const orvane::script::ScriptRefused& refused) {
        Complain(QStringLiteral("refused %1: %2")
                     .arg(script.absoluteFilePath(), QString::fromStdString(refused.what())));
    } catch (const orvane::Error& error) {
        Complain(error.message());
    }
    return 2;
}
