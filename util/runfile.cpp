#include "runfile.h"

#include "errors.h"
#include "paths.h"

#include <QFile>
#include <QProcess>

#include <cerrno>
#include <unistd.h>

namespace orvane {

StartCommand StartCommandFor(const QString& path) {
    return {path, {}};
}

void RunFile(const QString& path) {
    const QString dir = DirectoryPart(path);
    if (!dir.isEmpty() && ::chdir(QFile::encodeName(QString(dir).replace(u'\\', u'/')).constData()) != 0)
        throw IoError::fromErrno(QStringLiteral("Cannot change to the folder %1").arg(dir), errno);
    const StartCommand command = StartCommandFor(QString(path).replace(u'\\', u'/'));
    // detached, no shell: spaces and metacharacters in the path are just part of the name
    QProcess::startDetached(command.program, command.arguments, QString());
}

} // namespace orvane
