#include "util/state_folder.h"

#include "util/errors.h"
#include "util/win_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <aclapi.h>
#include <memory>
#include <sddl.h>

namespace orvane {
namespace {

// The folder (its parent must exist), made if missing; a link or junction at the name, or a file, is refused.
void MakeOneFolder(const QString& path, SECURITY_ATTRIBUTES* security) {
    if (!::CreateDirectoryW(WidePath(path).c_str(), security) && ::GetLastError() != ERROR_ALREADY_EXISTS)
        throw LastIoError(path);
}

UniqueHandle OpenFolder(const QString& path) {
    UniqueHandle folder = OpenHandleNoFollow(path, READ_CONTROL | FILE_READ_ATTRIBUTES, OPEN_EXISTING);
    BY_HANDLE_FILE_INFORMATION info = {};
    if (!::GetFileInformationByHandle(folder.get(), &info) ||
        !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        throw IoError(QStringLiteral("%1: is not a folder").arg(path), ENOTDIR);
    return folder;
}

// The user this process runs as.
std::unique_ptr<char[]> CurrentUser() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return nullptr;
    const UniqueHandle owned(token);
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    auto user = std::make_unique<char[]>(size);
    if (!::GetTokenInformation(token, TokenUser, user.get(), size, &size))
        return nullptr;
    return user;
}

} // namespace

void MakeStateFolder(const QString& dir) {
    // under the user's own profile (the local application data folder), whose access list is the user's
    const QString path = QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
    qsizetype next = path.indexOf(u'/') + 1;
    while (next > 0 && next <= path.size()) {
        qsizetype end = path.indexOf(u'/', next);
        if (end < 0)
            end = path.size();
        MakeOneFolder(path.left(end), nullptr);
        next = end + 1;
    }
    OpenFolder(path);
}

void RequirePrivateFolder(const QString& dir) {
    // Made with an access list that lets in its owner only, and nothing inherited from above. A folder
    // that is there already must be owned by this user; its access list is not read (the Windows
    // launcher keeps no socket in a shared folder: its requests go over a named pipe).
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;OICI;FA;;;OW)", SDDL_REVISION_1,
                                                                &descriptor, nullptr))
        throw LastIoError(dir);
    const std::unique_ptr<void, HLOCAL (*)(HLOCAL)> freeDescriptor(descriptor, ::LocalFree);
    SECURITY_ATTRIBUTES security = {sizeof security, descriptor, FALSE};
    MakeOneFolder(dir, &security);

    const UniqueHandle folder = OpenFolder(dir);
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR found = nullptr;
    if (::GetSecurityInfo(folder.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                          nullptr, &found) != ERROR_SUCCESS)
        throw LastIoError(dir);
    const std::unique_ptr<void, HLOCAL (*)(HLOCAL)> freeFound(found, ::LocalFree);
    const std::unique_ptr<char[]> user = CurrentUser();
    if (!user || !owner || !::EqualSid(owner, reinterpret_cast<TOKEN_USER*>(user.get())->User.Sid))
        throw IoError(
            QCoreApplication::translate("StateFolder", "%1 is not a folder that only you can open").arg(dir));
}

} // namespace orvane
