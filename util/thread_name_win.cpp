#include "util/thread_name.h"

#include <QString>

#include <windows.h>

namespace orvane {

void NameThisThread(const char* name) {
    // SetThreadDescription exists from Windows 10 1607 on; looked up so that older systems still start.
    // A name that cannot be set leaves the thread as it was: nothing depends on it.
    using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    const auto set = kernel ? reinterpret_cast<SetDescription>(
                                  reinterpret_cast<void*>(::GetProcAddress(kernel, "SetThreadDescription")))
                            : nullptr;
    if (set)
        static_cast<void>(set(::GetCurrentThread(), QString::fromUtf8(name).toStdWString().c_str()));
}

} // namespace orvane
