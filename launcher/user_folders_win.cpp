#include "launcher/settings.h"

#include "util/errors.h"
#include "util/runfile.h"
#include "util/win_file.h"

#include <QCoreApplication>
#include <QDir>

#include <shlobj.h>

namespace orvane {
namespace {

// A known folder of the current user, with forward slashes; empty when the system names none.
QString KnownFolder(REFKNOWNFOLDERID id) {
    wchar_t* folder = nullptr;
    const HRESULT result = ::SHGetKnownFolderPath(id, KF_FLAG_CREATE, nullptr, &folder);
    const QString path =
        SUCCEEDED(result) ? QDir::fromNativeSeparators(QString::fromWCharArray(folder)) : QString();
    ::CoTaskMemFree(folder);
    return path;
}

QString SystemFolder() {
    wchar_t folder[MAX_PATH] = {};
    const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
    return QDir::fromNativeSeparators(QString::fromWCharArray(folder, int(length)));
}

} // namespace

LauncherPaths LauncherPaths::FromEnvironment() {
    LauncherPaths paths;
    paths.exePath = QCoreApplication::applicationFilePath();
    paths.updateKeys = QString::fromLatin1(BuildUpdateKeys).split(u',', Qt::SkipEmptyParts);
    paths.home = QDir::homePath();
    // the logs, the lock's name and the kept update list under the user's local application data, which
    // is never roamed to another machine
    QString localData = KnownFolder(FOLDERID_LocalAppData);
    if (localData.isEmpty())
        localData = paths.home + QStringLiteral("/AppData/Local");
    paths.stateDir = localData + QStringLiteral("/Orvane");
    // raise requests go over a named pipe of this user's; the folder checked for it is the state folder
    paths.runtimeDir = paths.stateDir;
    paths.hostsFile = SystemFolder() + QStringLiteral("/drivers/etc/hosts");
    paths.scriptRunner = ScriptRunnerPath();
    return paths;
}

QString GameFolderProblem(const QString& exeDir) {
    const QString dir = QDir::cleanPath(exeDir);
    // a file made and removed again tells whether the folder takes new files: its access list, a
    // read-only medium and the folders Windows keeps for installed programs all answer here
    const QString probe =
        dir + QStringLiteral("/.orvane-write-check-%1").arg(QCoreApplication::applicationPid());
    const UniqueHandle file(::CreateFileW(WidePath(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    if (file.valid())
        return {};
    const QString reason = LastIoError(dir).message();
    return QCoreApplication::translate(
               "Settings", "The launcher keeps the game folder it runs from up to date, but it cannot "
                           "write there (%1). Copy orvane.exe into the game folder (the folder that "
                           "holds the game's system folder) and start it from there.")
        .arg(reason);
}

} // namespace orvane
