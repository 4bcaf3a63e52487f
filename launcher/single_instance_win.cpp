#include "launcher/single_instance.h"

#include "util/errors.h"
#include "util/paths.h"
#include "util/win_file.h"

namespace orvane {
namespace {

// The user's logon name: pipes are one namespace for every session, so two users' launchers of one game
// folder must not meet there.
QString UserName() {
    wchar_t name[257] = {};
    DWORD length = 257;
    if (!::GetUserNameW(name, &length) || length == 0)
        return QStringLiteral("user");
    return QString::fromWCharArray(name, int(length - 1));
}

} // namespace

InstanceNames InstanceNamesFor(const QString& stateDir, const QString& /*runtimeDir: pipes have none*/,
                               const QString& key) {
    return {stateDir + u'/' + key + QStringLiteral(".lock"),
            QStringLiteral("orvane-%1-%2").arg(UserName(), key)};
}

InstanceLock::InstanceLock(const QString& path) {
    // "Local\": the session's namespace; the key (the file's name) holds no backslash
    QString name = FileNamePart(path);
    if (name.endsWith(QStringLiteral(".lock")))
        name.chop(5);
    const std::wstring mutexName = (QStringLiteral("Local\\orvane-") + name).toStdWString();
    // not inherited: the game and the restart script started by this launcher must not keep it
    mutex_ = ::CreateMutexW(nullptr, TRUE, mutexName.c_str());
    const DWORD error = ::GetLastError();
    if (!mutex_)
        throw IoErrorFromWin32(path, error);
    // a mutex that existed was not given to this call: another launcher holds it
    held_ = error != ERROR_ALREADY_EXISTS;
}

InstanceLock::~InstanceLock() {
    if (!mutex_)
        return;
    if (held_)
        ::ReleaseMutex(mutex_);
    ::CloseHandle(mutex_);
}

} // namespace orvane
