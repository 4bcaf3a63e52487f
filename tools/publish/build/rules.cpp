/*
 * Holds the naming rules for a release, each answered with a reason text that is empty when
 * nothing is wrong. ManifestPathProblem checks the form of a path, LauncherFileProblem asks
 * whether the launcher reserves it, and WithdrawalProblem builds on the latter for removals.
 * IsMatchableCrcText stands apart and checks the form of a crc field.
 */
#include "tools/publish/build/rules.h"

#include "update/install/entry_update.h"
#include "util/paths.h"

#include <QCoreApplication>
#include <QStringList>

namespace orvane::publish {

namespace {

// device names that Windows reserves in every folder, with or without an extension
bool IsReservedDeviceName(const QString& component) {
    // Only the part before the first dot counts, without blanks around it and in capitals:
    // "nul.tar.gz" gives "NUL" and is reserved.
    const QString stem = component.section(u'.', 0, 0).trimmed().toUpper();
    static const QStringList names = {
        QStringLiteral("CON"),
        QStringLiteral("PRN"),
        QStringLiteral("AUX"),
        QStringLiteral("NUL"),
    };
    if (names.contains(stem))
        return true;
    // COM1 to COM9 and LPT1 to LPT9 are caught; "COM0" and "COM10" are ordinary names.
    return stem.size() == 4 &&
           (stem.startsWith(QStringLiteral("COM")) || stem.startsWith(QStringLiteral("LPT"))) &&
           stem[3] >= u'1' && stem[3] <= u'9';
}

} // namespace

QString ManifestPathProblem(const QString& relativePath) {
    if (relativePath.isEmpty())
        return QCoreApplication::translate("Rules", "empty path");
    // the INI layer drops blanks around a value, and a value is cut after 2047 characters
    if (relativePath.front().isSpace())
        return QCoreApplication::translate("Rules", "leading blank");
    // Leaves 547 of the 2047 characters for whatever else shares the value.
    if (relativePath.size() > 1500)
        return QCoreApplication::translate("Rules", "path too long for a manifest value");
    for (const QChar c : relativePath) {
        if (c == u'|')
            return QCoreApplication::translate("Rules", "'|' separates manifest fields");
        if (c == u'\\')
            return QCoreApplication::translate("Rules", "'\\' separates folders in the manifest");
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return QCoreApplication::translate("Rules", "control character");
        if (QStringView(u":*?\"<>").contains(c))
            return QCoreApplication::translate("Rules", "'%1' is not allowed in a file name").arg(c);
    }
    const QString manifestPath = QString(relativePath).replace(u'/', u'\\');
    if (!IsUsableManifestPath(manifestPath))
        return QCoreApplication::translate("Rules", "not a relative path inside the game folder");
    for (const QString& component : relativePath.split(u'/')) {
        // Must come before the tests below, since back() and front() need a component that is not
        // empty. "a//b" and "a/" both yield an empty one.
        if (component.isEmpty() || component == u"." || component == u"..")
            return QCoreApplication::translate("Rules", "empty or dot folder name");
        if (component.back() == u' ' || component.back() == u'.')
            return QCoreApplication::translate("Rules", "'%1' ends in a blank or a dot").arg(component);
        if (component.front().isSpace())
            return QCoreApplication::translate("Rules", "'%1' begins with a blank").arg(component);
        if (IsReservedDeviceName(component))
            return QCoreApplication::translate("Rules", "'%1' is a reserved device name").arg(component);
    }
    return {};
}

QString LauncherFileProblem(const QString& relativePath, const QString& selfName) {
    const QString path = QString(relativePath).replace(u'/', u'\\');
    // The name "orvane" is checked even when a self name is given, so a path reserved under either
    // name is refused.
    for (const QString& name : {QStringLiteral("orvane"), selfName}) {
        if (name.isEmpty())
            continue;
        if (const QString problem = ReservedPathProblem(path, name); !problem.isEmpty())
            return QCoreApplication::translate("Rules", "the launcher refuses to write it: %1").arg(problem);
    }
    return {};
}

QString WithdrawalProblem(const QString& manifestPath, const QString& selfName) {
    // A manifest path already has "\" separators, so the conversion inside LauncherFileProblem
    // leaves it unchanged.
    if (const QString problem = LauncherFileProblem(manifestPath, selfName); !problem.isEmpty())
        return problem;
    if (IsShippedWithLauncher(manifestPath))
        return QCoreApplication::translate("Rules", "the launcher's package puts it beside the launcher");
    return {};
}

bool IsMatchableCrcText(const QString& text) {
    // Ten digits are the length of 4294967295, so the conversion at the end cannot overflow.
    if (text.isEmpty() || text.size() > 10)
        return false;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    // "0" alone is accepted, "07" is not.
    if (text.size() > 1 && text.front() == u'0')
        return false;
    return text.toULongLong() <= 0xFFFFFFFFull;
}

} // namespace orvane::publish
