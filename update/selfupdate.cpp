#include "selfupdate.h"

#include "errors.h"
#include "text.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace orvane {

namespace {

// The folder as the script names it: no trailing "/", except the root keeps its own.
QString FolderWithoutSlash(QString dir) {
    while (dir.size() > 1 && dir.endsWith(u'/'))
        dir.chop(1);
    return dir;
}

// A line break would add commands to the script, a double quote would end its quoted paths early.
bool BreaksScript(const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == u'"')
            return true;
    }
    return false;
}

} // namespace

QByteArray UpdateBatText(const QString& exeDir, const QString& name, bool withNewFile) {
    const QString dir = FolderWithoutSlash(exeDir);
    QStringList lines{QStringLiteral("@echo off"), QStringLiteral("taskkill /IM %1 /F").arg(name),
                      QStringLiteral("ping 127.0.0.1 -n 1 > nul")};
    if (withNewFile) {
        lines << QStringLiteral("del \"%1\\updates.lst\"").arg(dir)
              << QStringLiteral("del \"%1\\%2\"").arg(dir, name)
              << QStringLiteral("rename %1.New %1").arg(name);
    }
    lines << QStringLiteral("start %1").arg(name) << QStringLiteral("del \"Update.bat\"");
    QByteArray text;
    for (const QString& line : lines)
        text += QFile::encodeName(line) + "\r\n";
    return text;
}

void WriteUpdateBat(const QString& exeDir, const QString& name) {
    if (!IsPlainFileName(name))
        throw Error(QStringLiteral("Not a plain file name: %1").arg(name));
    if (BreaksScript(exeDir))
        throw Error(QStringLiteral("The launcher's folder cannot be named in a script: %1").arg(exeDir));
    const QString dir = FolderWithoutSlash(exeDir);
    const QString base = dir.endsWith(u'/') ? dir : dir + u'/';
    const QString path = base + QString::fromUtf16(UpdateScriptName);
    const bool withNewFile = QFileInfo(base + name + QStringLiteral(".New")).isFile();

    QSaveFile file(path);
    const QByteArray text = UpdateBatText(dir, name, withNewFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        throw IoError(QStringLiteral("Unable to write %1: %2").arg(path, file.errorString()));
}

} // namespace orvane
