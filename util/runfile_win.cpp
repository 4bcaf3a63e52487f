#include "util/runfile.h"

#include "util/errors.h"
#include "util/paths.h"
#include "util/win_file.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <string>

namespace orvane {
namespace {

// The system's command interpreter, by its full path: never one found in the current folder.
QString CommandInterpreter() {
    wchar_t folder[MAX_PATH] = {};
    const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
    return QString::fromWCharArray(folder, int(length)) + QStringLiteral("\\cmd.exe");
}

// One argument as the C runtime's command-line parser splits it back: quoted when it holds a blank, a tab
// or a quote, with backslashes doubled only where a quote follows them.
QString QuoteArgument(const QString& argument) {
    if (!argument.isEmpty() && !argument.contains(u' ') && !argument.contains(u'\t') &&
        !argument.contains(u'"'))
        return argument;
    QString quoted = QStringLiteral("\"");
    qsizetype backslashes = 0;
    for (const QChar c : argument) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        if (c == u'"')
            quoted += QString(backslashes * 2 + 1, u'\\');
        else
            quoted += QString(backslashes, u'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted += QString(backslashes * 2, u'\\');
    quoted += u'"';
    return quoted;
}

} // namespace

QString ScriptRunnerPath() {
    // a restart script runs in the system's own command interpreter
    return CommandInterpreter();
}

std::optional<StartCommand> StartCommandFor(const QString& path, const QString& scriptRunner) {
    QString native = path;
    native.replace(u'/', u'\\');
    if (native.endsWith(u".bat", Qt::CaseInsensitive) || native.endsWith(u".cmd", Qt::CaseInsensitive)) {
        // /d: no AutoRun commands from the registry; /s /c "..." takes the quoted script path as it stands
        return StartCommand{scriptRunner,
                            {QStringLiteral("/d"), QStringLiteral("/s"), QStringLiteral("/c"),
                             u'"' + QuoteArgument(native) + u'"'}};
    }
    return StartCommand{native, {}};
}

std::optional<StartCommand> StartCommandFor(const QString& path) {
    return StartCommandFor(path, ScriptRunnerPath());
}

QString CommandLineFor(const StartCommand& command) {
    QString line = QuoteArgument(command.program);
    for (const QString& argument : command.arguments) {
        line += u' ';
        // the interpreter's /c line was quoted for it already
        line += argument.startsWith(u'"') ? argument : QuoteArgument(argument);
    }
    return line;
}

std::optional<QByteArray> ScriptBytes(const QString& text) {
    const std::wstring wide = text.toStdWString();
    if (wide.empty())
        return QByteArray();
    BOOL lost = FALSE;
    const int size = ::WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, wide.data(), int(wide.size()),
                                           nullptr, 0, nullptr, &lost);
    if (size <= 0 || lost)
        return std::nullopt;
    QByteArray bytes(size, '\0');
    ::WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, wide.data(), int(wide.size()), bytes.data(), size,
                          nullptr, &lost);
    if (lost)
        return std::nullopt;
    return bytes;
}

void RunFile(const QString& path, const QString& scriptRunner) {
    QString dir = DirectoryPart(path);
    dir.replace(u'/', u'\\');
    if (!dir.isEmpty() && !::SetCurrentDirectoryW(WidePath(dir).c_str()))
        throw LastIoError(QStringLiteral("Cannot change to the folder %1").arg(dir));
    if (!QFileInfo::exists(path))
        return;
    const std::optional<StartCommand> command = StartCommandFor(path, scriptRunner);
    if (!command)
        return;
    // the program by its full name (no search of the PATH), its folder the current one, no shell of ours
    std::wstring line = CommandLineFor(*command).toStdWString();
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    if (::CreateProcessW(WidePath(command->program).c_str(), line.data(), nullptr, nullptr, FALSE,
                         CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT, nullptr,
                         dir.isEmpty() ? nullptr : WidePath(dir).c_str(), &startup, &started)) {
        ::CloseHandle(started.hThread);
        ::CloseHandle(started.hProcess);
    }
}

void RunFile(const QString& path) {
    RunFile(path, ScriptRunnerPath());
}

} // namespace orvane
