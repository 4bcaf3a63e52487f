#include "launcher/desktop_entry.h"

#include <QFile>
#include <QSaveFile>

namespace orvane {

QString DesktopStringValue(const QString& value) {
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else if (c == u' ' && i == 0)
            out += QStringLiteral("\\s");
        else
            out += c;
    }
    return out;
}

QString DesktopExecValue(const QString& program) {
    // Quoting comes first, then the string escapes; a literal "%" would start a field code.
    QString quoted = QStringLiteral("\"");
    for (const QChar c : program) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        if (c == u'%')
            quoted += u'%';
        quoted += c;
    }
    quoted += u'"';
    return DesktopStringValue(quoted);
}

QString DesktopEntryText(const DesktopEntry& entry) {
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\nVersion=1.0\n");
    text += QStringLiteral("Name=") + DesktopStringValue(entry.name) + u'\n';
    text += QStringLiteral("Comment=") + DesktopStringValue(entry.comment) + u'\n';
    text += QStringLiteral("Exec=") + DesktopExecValue(entry.exePath) + u'\n';
    text += QStringLiteral("Path=") + DesktopStringValue(entry.workingDir) + u'\n';
    if (!entry.icon.isEmpty())
        text += QStringLiteral("Icon=") + DesktopStringValue(entry.icon) + u'\n';
    text += QStringLiteral("Terminal=false\n");
    return text;
}

bool WriteDesktopEntry(const QString& path, const DesktopEntry& entry) {
    // written beside and renamed over: a link or an old entry of that name is replaced, never followed
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = DesktopEntryText(entry).toUtf8();
    if (file.write(bytes) != bytes.size())
        return false;
    if (!file.commit())
        return false;
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                           QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                           QFileDevice::ExeOther);
}

} // namespace orvane
