#include "launcher/shell_link.h"

#include "util/errors.h"
#include "util/text.h"
#include "util/win_file.h"

#include <QRegularExpression>

#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>
#include <shobjidl.h>

namespace orvane {
namespace {

// COM for this thread while the object lives (the window's thread has it already: then nothing changes).
class ComScope final {
public:
    ComScope() : result_(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComScope() {
        if (SUCCEEDED(result_))
            ::CoUninitialize();
    }
    Q_DISABLE_COPY_MOVE(ComScope)

private:
    HRESULT result_;
};

// Releases a COM interface on every path out.
template <typename T> class ComPtr final {
public:
    ComPtr() = default;
    ~ComPtr() {
        if (p_)
            p_->Release();
    }
    Q_DISABLE_COPY_MOVE(ComPtr)
    T* operator->() const { return p_; }
    T** out() { return &p_; }
    void** outVoid() { return reinterpret_cast<void**>(&p_); }

private:
    T* p_ = nullptr;
};

void Check(HRESULT result, const QString& what) {
    if (FAILED(result))
        throw Error(QStringLiteral("%1: error 0x%2")
                        .arg(what, QString::number(quint32(result), 16).rightJustified(8, u'0')));
}

QString Wide(const wchar_t* text) {
    return QString::fromWCharArray(text);
}

} // namespace

void WriteShellLink(const QString& path, const ShellLink& link) {
    const ComScope com;
    ComPtr<IShellLinkW> shellLink;
    Check(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                             shellLink.outVoid()),
          path);
    Check(shellLink->SetPath(WidePath(link.target).c_str()), path);
    Check(shellLink->SetWorkingDirectory(WidePath(link.workingDirectory).c_str()), path);
    Check(shellLink->SetDescription(link.description.toStdWString().c_str()), path);
    Check(shellLink->SetIconLocation(WidePath(link.iconPath).c_str(), link.iconIndex), path);
    ComPtr<IPersistFile> file;
    Check(shellLink->QueryInterface(IID_IPersistFile, file.outVoid()), path);
    Check(file->Save(WidePath(path).c_str(), TRUE), path);
}

ShellLink ReadShellLink(const QString& path) {
    const ComScope com;
    ComPtr<IShellLinkW> shellLink;
    Check(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                             shellLink.outVoid()),
          path);
    ComPtr<IPersistFile> file;
    Check(shellLink->QueryInterface(IID_IPersistFile, file.outVoid()), path);
    Check(file->Load(WidePath(path).c_str(), STGM_READ), path);
    ShellLink link;
    wchar_t text[MAX_PATH + 1] = {};
    // the target from its item list, which keeps every character of the name (some shells' GetPath
    // passes it through the ANSI code page)
    PIDLIST_ABSOLUTE item = nullptr;
    if (SUCCEEDED(shellLink->GetIDList(&item)) && item && ::SHGetPathFromIDListW(item, text)) {
        link.target = Wide(text);
    } else {
        Check(shellLink->GetPath(text, MAX_PATH, nullptr, SLGP_RAWPATH), path);
        link.target = Wide(text);
    }
    ::CoTaskMemFree(item);
    Check(shellLink->GetWorkingDirectory(text, MAX_PATH), path);
    link.workingDirectory = Wide(text);
    Check(shellLink->GetDescription(text, MAX_PATH), path);
    link.description = Wide(text);
    Check(shellLink->GetIconLocation(text, MAX_PATH, &link.iconIndex), path);
    link.iconPath = Wide(text);
    return link;
}

bool IsWindowsLinkName(const QString& linkName) {
    if (!IsPlainFileName(linkName) || linkName.endsWith(u'.') || linkName.endsWith(u' '))
        return false;
    // the part before the first dot names a device whatever follows it
    const QRegularExpression device(QStringLiteral("^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9]) *(\\..*)?$"),
                                    QRegularExpression::CaseInsensitiveOption);
    return !device.match(linkName).hasMatch();
}

QString WriteDesktopShortcut(const QString& linkName, const QString& program, const QString& workingDir,
                             const QString& serverTitle) {
    if (!IsWindowsLinkName(linkName))
        throw Error(QStringLiteral("\"%1\" is not a plain file name").arg(linkName));
    const QString path = DesktopFolder() + u'\\' + linkName + QStringLiteral(".lnk");
    WriteShellLink(path, ShellLink{program, workingDir, serverTitle, program, 0});
    return path;
}

QString DesktopFolder() {
    wchar_t* folder = nullptr;
    const HRESULT result = ::SHGetKnownFolderPath(FOLDERID_Desktop, KF_FLAG_CREATE, nullptr, &folder);
    const QString desktop = SUCCEEDED(result) ? Wide(folder) : QString();
    ::CoTaskMemFree(folder);
    Check(result, QStringLiteral("Desktop"));
    return desktop;
}

} // namespace orvane
