// The launcher's Windows resources (packaging/windows/orvane.rc.in), read back from a program that carries
// them as the system reads them.
#include "tests/support/qt_print.h"

#include <QCoreApplication>
#include <QString>

#include <gtest/gtest.h>

#include <vector>
#include <windows.h>

namespace {

// The program's own resource of `type` and `id`, as bytes.
QByteArray OwnResource(LPCWSTR type, int id) {
    // A null name yields the module of the running executable, so the resources must be linked
    // into this test program itself.
    const HMODULE self = ::GetModuleHandleW(nullptr);
    const HRSRC found = ::FindResourceW(self, MAKEINTRESOURCEW(id), type);
    // A missing resource comes back as an empty array, which callers must check before judging the
    // content.
    if (!found)
        return {};
    const HGLOBAL loaded = ::LoadResource(self, found);
    // The locked memory belongs to the loaded module and needs no release; QByteArray takes its
    // own copy of it.
    return QByteArray(static_cast<const char*>(::LockResource(loaded)), int(::SizeofResource(self, found)));
}

// A string of the version information, in the block U.S. English, Unicode.
QString VersionString(const std::vector<char>& info, const wchar_t* name) {
    void* value = nullptr;
    UINT length = 0;
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    // The value points into `info`, so nothing is freed here. A zero length must stop here, since
    // the -1 below would make Qt read up to a terminator instead.
    if (!::VerQueryValueW(info.data(), path.c_str(), &value, &length) || length == 0)
        return {};
    // The length counts the terminating null: "1.2.3" is reported as 6 characters, of which 5 are
    // kept.
    return QString::fromWCharArray(static_cast<const wchar_t*>(value), int(length) - 1);
}

} // namespace

TEST(WindowsResourcesTest, ManifestAsksForAdministratorRights) {
    const QByteArray manifest = OwnResource(MAKEINTRESOURCEW(24), 1);
    ASSERT_FALSE(manifest.isEmpty());
    EXPECT_TRUE(
        manifest.contains(R"(requestedExecutionLevel level="requireAdministrator" uiAccess="false")"));
    EXPECT_TRUE(manifest.contains("PerMonitorV2"));
}

TEST(WindowsResourcesTest, VersionInformation) {
    const std::wstring self = QCoreApplication::applicationFilePath().toStdWString();
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(self.c_str(), &ignored);
    // Zero means failure, and there would be no block to read or query.
    ASSERT_GT(size, 0u);
    std::vector<char> info(size);
    ASSERT_TRUE(::GetFileVersionInfoW(self.c_str(), 0, size, info.data()));
    EXPECT_EQ(VersionString(info, L"FileVersion"), QStringLiteral(ORVANE_VERSION));
    EXPECT_EQ(VersionString(info, L"ProductName"), QStringLiteral(ORVANE_SERVER_TITLE));
    EXPECT_EQ(VersionString(info, L"OriginalFilename"), QStringLiteral("orvane.exe"));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The root block is the binary counterpart of the strings above; `fixed` points into `info`
    // and is valid only as long as it.
    ASSERT_TRUE(::VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    const QStringList parts = QStringLiteral(ORVANE_VERSION).split(u'.');
    // Guards the indexing below. For "1.2.3" the high double word holds 1 and 2 in its halves, and
    // the low one holds 3 in its upper half.
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(HIWORD(fixed->dwFileVersionMS), parts[0].toUInt());
    EXPECT_EQ(LOWORD(fixed->dwFileVersionMS), parts[1].toUInt());
    EXPECT_EQ(HIWORD(fixed->dwFileVersionLS), parts[2].toUInt());
}

// The icon holds the sizes the shell asks for, from the list's 16 pixels to the large view's 256.
TEST(WindowsResourcesTest, IconAtEverySize) {
    for (const int size : {16, 32, 48, 256}) {
        SCOPED_TRACE(size);
        const HICON icon = static_cast<HICON>(
            ::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, 0));
        ASSERT_NE(icon, nullptr);
        ICONINFO info = {};
        // GetIconInfo creates new colour and mask bitmaps that the caller must delete, apart from
        // destroying the icon.
        ASSERT_TRUE(::GetIconInfo(icon, &info));
        BITMAP bitmap = {};
        ::GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
        EXPECT_EQ(bitmap.bmWidth, size);
        ::DeleteObject(info.hbmColor);
        ::DeleteObject(info.hbmMask);
        ::DestroyIcon(icon);
    }
}
