// Archives that the unpacker cannot or must not apply, fetched by a real pass: the game file stays
// as it was, the status names it, and nothing of the archive is left.
#include "tests/support/archives.h"
#include "tests/support/pass_support.h"
#include "tests/support/test_data.h"

#include <QDir>

#include <gtest/gtest.h>

#include "tests/support/qt_print.h"

using namespace orvane;
using namespace orvane::test;

namespace {

struct ArchiveCase {
    const char* name;
    QStringList switches; // for the 7zz command
};

class UnusableArchive : public PassFixture, public ::testing::TestWithParam<ArchiveCase> {};

TEST_P(UnusableArchive, KeepsTheOldFile) {
    TempDir source;
    WriteFile(source.file(QStringLiteral("l2.ini")), "new");
    Make7zWithCommand(served.file(QStringLiteral("l2.ini.7z")), source.path(), {QStringLiteral("l2.ini")},
                      GetParam().switches);
    WriteFile(Local(QStringLiteral("l2.ini")), "old");
    WriteManifest({QStringLiteral("l2.ini|%1|3|c").arg(Crc("new"))});
    RunLaunchPass();

    EXPECT_EQ(ReadFile(Local(QStringLiteral("l2.ini"))), QByteArray("old"));
    EXPECT_EQ(record.status, QStringLiteral("ERROR: l2.ini could not be updated"));
    EXPECT_EQ(Leftovers({QStringLiteral("l2.ini")}), QStringList())
        << "an archive that cannot be used is not kept";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnusableArchive,
    ::testing::Values(ArchiveCase{"UnsupportedMethod", {QStringLiteral("-m0=Deflate64")}},
                      ArchiveCase{"UnsupportedFilter",
                                  {QStringLiteral("-mf=ARM64"), QStringLiteral("-m0=LZMA2")}},
                      ArchiveCase{"Encrypted", {QStringLiteral("-psecret")}},
                      ArchiveCase{"EncryptedNames", {QStringLiteral("-psecret"), QStringLiteral("-mhe=on")}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
