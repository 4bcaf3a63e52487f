#include "util/runfile.h"

#include "util/errors.h"
#include "util/paths.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <cerrno>
#include <unistd.h>

namespace orvane {

QString ScriptRunnerPath() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/orvane-script");
}

std::optional<StartCommand> StartCommandFor(const QString& path, const QString& scriptRunner) {
    if (path.endsWith(u".bat", Qt::CaseInsensitive))
        return StartCommand{scriptRunner, {path}};
    if (path.endsWith(u".exe", Qt::CaseInsensitive)) {
        const QString wine = QStandardPaths::findExecutable(QStringLiteral("wine"));
        if (wine.isEmpty())
            return std::nullopt;
        return StartCommand{wine, {path}};
    }
    return StartCommand{path, {}};
}

std::optional<StartCommand> StartCommandFor(const QString& path) {
    return StartCommandFor(path, ScriptRunnerPath());
}

std::optional<QByteArray> ScriptBytes(const QString& text) {
    return QFile::encodeName(text);
}

void RunFile(const QString& path, const QString& scriptRunner) {
    const QString dir = DirectoryPart(path);
    if (!dir.isEmpty() && ::chdir(QFile::encodeName(QString(dir).replace(u'\\', u'/')).constData()) != 0)
        throw IoError::fromErrno(QStringLiteral("Cannot change to the folder %1").arg(dir), errno);
    const QString native = QString(path).replace(u'\\', u'/');
    if (!QFile::exists(native))
        return;
    const std::optional<StartCommand> command = StartCommandFor(native, scriptRunner);
    if (!command)
        return;
    // detached (own session, not waited for), no shell: blanks and metacharacters are part of the name
    QProcess::startDetached(command->program, command->arguments, QString());
}

void RunFile(const QString& path) {
    RunFile(path, ScriptRunnerPath());
}

} // namespace orvane
