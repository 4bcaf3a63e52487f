// The hosts step on Windows: the system's own hosts file (in the test's Wine prefix), CR LF line ends,
// hosts.msn beside it, and the refusals.
#include "game/hosts.h"
#include "game/hosts_file.h"

#include "util/errors.h"

#include "tests/support/qt_print.h"
#include "tests/support/testutil.h"

#include <QDir>
#include <QFile>

#include <string>

#include <gtest/gtest.h>

#include <windows.h>

using namespace orvane;
using orvane::test::ReadFile;
using orvane::test::TempDir;
using orvane::test::WriteFile;

namespace {

// The bytes as text, so that a failure shows the lines.
std::string Text(const QByteArray& bytes) {
    return bytes.toStdString();
}

// The redirection block as the file holds it, with CR LF.
QByteArray Block(const QString& address) {
    QByteArray block = "# Added By Quillmere -------------------\r\n";
    for (const QString& line : RedirectionLines(address))
        block += line.toLatin1() + "\r\n";
    return block + "# --------------------------------------\r\n";
}

// An earlier block as the next run leaves it: each of its lines after the first commented out.
QByteArray Commented(const QByteArray& block) {
    QList<QByteArray> lines = block.split('\n');
    for (qsizetype i = 1; i + 2 < lines.size(); ++i)
        lines[i] = "# " + lines[i];
    return lines.join('\n');
}

QStringList NamesIn(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

} // namespace

// The file under the system folder is redirected, with CR LF, its other lines kept; a second run with
// another address comments the first block out and adds its own, and no temporary file stays beside it.
TEST(HostsWindowsTest, SystemHostsFileRedirected) {
    const QString hosts = SystemHostsPath();
    EXPECT_TRUE(hosts.endsWith(QStringLiteral("\\drivers\\etc\\hosts"), Qt::CaseInsensitive))
        << hosts.toStdString();
    const QByteArray original = ReadFile(hosts);
    const QStringList before = NamesIn(QFileInfo(hosts).path());
    WriteFile(hosts, "127.0.0.1 localhost\r\n::1 localhost\r\n");

    ModifyHosts(QStringLiteral("10.0.0.7"), hosts);
    EXPECT_EQ(ReadFile(hosts),
              "127.0.0.1 localhost\r\n::1 localhost\r\n" + Block(QStringLiteral("10.0.0.7")));
    ModifyHosts(QStringLiteral("10.0.0.8"), hosts);
    EXPECT_EQ(Text(ReadFile(hosts)),
              Text("127.0.0.1 localhost\r\n::1 localhost\r\n" + Commented(Block(QStringLiteral("10.0.0.7"))) +
                   Block(QStringLiteral("10.0.0.8"))));
    EXPECT_EQ(NamesIn(QFileInfo(hosts).path()), before);
    WriteFile(hosts, original);
}

// hosts.msn beside the file is the one edited; a read-only file raises and keeps its bytes; a name that
// is not an address leaves everything alone.
TEST(HostsWindowsTest, MsnReadOnlyAndNames) {
    TempDir dir;
    const QString hosts = dir.file(QStringLiteral("hosts"));
    const QString msn = dir.file(QStringLiteral("hosts.msn"));
    WriteFile(hosts, "# hosts\r\n");
    WriteFile(msn, "# msn\n");
    ModifyHosts(QStringLiteral("192.168.1.2"), hosts);
    EXPECT_EQ(ReadFile(hosts), "# hosts\r\n");
    EXPECT_EQ(ReadFile(msn), "# msn\r\n" + Block(QStringLiteral("192.168.1.2")));

    ModifyHosts(QStringLiteral("login.example.org"), hosts);
    EXPECT_EQ(ReadFile(msn), "# msn\r\n" + Block(QStringLiteral("192.168.1.2")));

    ASSERT_TRUE(QFile::remove(msn));
    ASSERT_TRUE(::SetFileAttributesW(
        reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(hosts).utf16()), FILE_ATTRIBUTE_READONLY));
    EXPECT_THROW(ModifyHosts(QStringLiteral("192.168.1.2"), hosts), IoError);
    EXPECT_EQ(ReadFile(hosts), "# hosts\r\n");
    ::SetFileAttributesW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(hosts).utf16()),
                         FILE_ATTRIBUTE_NORMAL);
}
