/*
 * Builds desktop entry files and installs their icon for launchers on freedesktop systems. Values
 * are escaped while the text is put together, so callers pass them raw. Both writers make the
 * folder first and then hand the whole content to ReplaceFileContent. The name from IconNameFor
 * serves both as the icon's file name and as an entry's icon value.
 */
#include "launcher/desktop_entry.h"

#include "util/errors.h"
#include "util/replace_file.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace orvane {
namespace {

// Makes the folder and those above it when missing, as file managers do for the desktop.
void MakeFolder(const QString& dir) {
    // mkpath also succeeds when the folder already exists, so repeated installs pass.
    if (!QDir().mkpath(dir))
        throw IoError(QStringLiteral("Cannot make the folder %1").arg(dir));
}

} // namespace

QString IconNameFor(const QString& serverTitle) {
    QString name = QStringLiteral("orvane");
    // A dash is written only before the next kept character, so runs collapse and trailing
    // punctuation leaves none. Starting with true puts one after the prefix.
    bool pendingDash = true;
    bool lost = false;
    for (const QChar c : serverTitle) {
        const char16_t lower = c.toLower().unicode();
        if ((lower >= u'a' && lower <= u'z') || (lower >= u'0' && lower <= u'9')) {
            if (pendingDash)
                name += u'-';
            pendingDash = false;
            name += QChar(lower);
        } else {
            pendingDash = true;
            // Only dropped characters beyond ASCII call for the hash; "A B" and "A-B" both give
            // "orvane-a-b".
            lost = lost || c.unicode() > 0x7F;
        }
    }
    // The hash covers the title as given, so letter case changes it although the readable part is
    // lower-cased.
    if (lost)
        name +=
            u'-' +
            QString::fromLatin1(
                QCryptographicHash::hash(serverTitle.toUtf8(), QCryptographicHash::Sha256).toHex().left(8));
    return name;
}

// Works in a single pass, so a backslash it adds is never escaped again.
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

// Two layers of escaping add up: /a$b is first quoted as "/a\$b" and then stored as "/a\\$b", and
// a backslash in the path ends up as four.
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

// A line break inside a value would start a new key, so the free texts go through
// DesktopStringValue and the path through DesktopExecValue.
QString DesktopEntryText(const DesktopEntry& entry) {
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\nVersion=1.0\n");
    text += QStringLiteral("Name=") + DesktopStringValue(entry.name) + u'\n';
    text += QStringLiteral("Comment=") + DesktopStringValue(entry.comment) + u'\n';
    text += QStringLiteral("Exec=") + DesktopExecValue(entry.exePath) + u'\n';
    text += QStringLiteral("Path=") + DesktopStringValue(entry.workingDir) + u'\n';
    // Optional keys are left out when empty, instead of being written without a value.
    if (!entry.icon.isEmpty())
        text += QStringLiteral("Icon=") + DesktopStringValue(entry.icon) + u'\n';
    if (!entry.categories.isEmpty())
        text += QStringLiteral("Categories=") + DesktopStringValue(entry.categories) + u'\n';
    text += QStringLiteral("Terminal=false\n");
    return text;
}

void WriteDesktopEntry(const QString& path, const DesktopEntry& entry) {
    MakeFolder(QFileInfo(path).absolutePath());
    // file managers start only entries that are executable
    ReplaceFileContent(path, DesktopEntryText(entry).toUtf8(), 0755);
}

QString InstallIcon(const QString& dataHome, const QString& iconName, const QByteArray& png) {
    const QString dir = dataHome + QStringLiteral("/icons/hicolor/256x256/apps");
    MakeFolder(dir);
    QByteArray picture = png;
    // An empty picture selects the built-in icon, read from the program's Qt resources.
    if (picture.isEmpty()) {
        QFile icon(QStringLiteral(":/assets/icon.png"));
        if (!icon.open(QIODevice::ReadOnly))
            throw Error(QStringLiteral("The program's icon is missing from its resources"));
        picture = icon.readAll();
    }
    const QString path = dir + u'/' + iconName + QStringLiteral(".png");
    ReplaceFileContent(path, picture, 0644);
    return path;
}

} // namespace orvane
