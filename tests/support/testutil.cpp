/*
 * Gives tests their file access, their waiting and their temporary changes to process-wide state.
 * The file helpers throw on failure, so a broken setup stops a test at its cause instead of at a
 * later comparison. Waiting is polling: WaitUntil runs the event loop between checks, and
 * WaitForRecord is built on it. The guards save state when constructed and write it back when
 * destroyed, so overlapping ones must go in reverse order of creation.
 */
#include "tests/support/testutil.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <clocale>
#include <stdexcept>

#ifdef Q_OS_WIN
#include <string>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace orvane::test {

TempDir::TempDir() {
    if (!dir_.isValid())
        throw std::runtime_error("cannot create a temporary folder");
}

void WriteFile(const QString& path, const QByteArray& content) {
    // Missing parent folders are made first; if that fails, the open below fails too and raises.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

bool Exists(const QString& path) {
    return QFileInfo::exists(path);
}

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    // The condition comes before the clock, so it is checked at least once, and one that already
    // holds returns without processing events.
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents returns at once when nothing is pending; the short sleep keeps the loop
        // from spinning.
        QThread::msleep(2);
    }
    return true;
}

bool MakeSymbolicLink(const QString& target, const QString& at) {
#ifdef Q_OS_WIN
    const std::wstring link = QDir::toNativeSeparators(at).toStdWString();
    const std::wstring to = QDir::toNativeSeparators(target).toStdWString();
    DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
    // Windows fixes at creation whether a link leads to a folder or a file. A target that does not
    // exist gets the file kind.
    if (QFileInfo(target).isDir())
        flags |= SYMBOLIC_LINK_FLAG_DIRECTORY;
    if (!::CreateSymbolicLinkW(link.c_str(), to.c_str(), flags))
        return false;
    // made, as the system says, only when the name now holds a reparse point
    const DWORD attributes = ::GetFileAttributesW(link.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
#else
    if (::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()) != 0)
        throw std::runtime_error("cannot make the link " + at.toStdString());
    return true;
#endif
}

void WriteProgram(const QString& path, const QByteArray& text) {
    WriteFile(path, text);
    // This replaces the permissions rather than adding to them: the owner may read, write and
    // execute.
    if (!QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        throw std::runtime_error("cannot make " + path.toStdString() + " executable");
}

QByteArray WaitForRecord(const QString& path, int timeoutMs) {
    QByteArray record;
    WaitUntil(
        [&] {
            QFile file(path);
            // Each poll reads the whole file anew, and one that cannot be opened yet counts as
            // empty. The final newline marks a complete record: "a b" keeps waiting, "a b\n" ends
            // it.
            record = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            return record.endsWith('\n');
        },
        timeoutMs);
    // After a timeout `record` may hold half a line, which must not pass for a result.
    return record.endsWith('\n') ? record : QByteArray();
}

PathGuard::PathGuard(const QString& path) : saved_(qgetenv("PATH")) {
    qputenv("PATH", QFile::encodeName(path));
}

PathGuard::~PathGuard() {
    qputenv("PATH", saved_);
}

LocaleEnvironmentGuard::LocaleEnvironmentGuard(const QStringList& variables)
    : savedLocale_(std::setlocale(LC_ALL, nullptr)) {
    QList<QByteArray> names = {"LANG", "LC_ALL", "LC_CTYPE", "LC_NUMERIC", "LC_MESSAGES", "LC_COLLATE"};
    for (const QString& variable : variables) {
        const QByteArray name = variable.section(u'=', 0, 0).toUtf8();
        // Names must be unique: a second pass over the same name would save it as unset, and the
        // destructor, going in order, would then remove the value it had just restored.
        if (!names.contains(name))
            names.append(name);
    }
    for (const QByteArray& name : names) {
        // An unset variable is saved as nullopt, apart from one set to an empty value, so each is
        // put back as it was.
        saved_.emplace_back(name, qEnvironmentVariableIsSet(name.constData())
                                      ? std::optional(qgetenv(name.constData()))
                                      : std::nullopt);
        qunsetenv(name.constData());
    }
    for (const QString& variable : variables)
        qputenv(variable.section(u'=', 0, 0).toUtf8().constData(), variable.section(u'=', 1).toUtf8());
    std::setlocale(LC_ALL, "C");
}

LocaleEnvironmentGuard::~LocaleEnvironmentGuard() {
    for (const auto& [name, value] : saved_) {
        if (value)
            qputenv(name.constData(), *value);
        else
            qunsetenv(name.constData());
    }
    std::setlocale(LC_ALL, savedLocale_.c_str());
}

QStringList LogFileBodies(const QString& path) {
    QStringList bodies;
    for (const QString& line : QString::fromUtf8(ReadFile(path)).split(u'\n', Qt::SkipEmptyParts))
        bodies += line.section(u' ', 1);
    return bodies;
}

} // namespace orvane::test
