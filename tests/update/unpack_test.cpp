#include "tests/support/archives.h"
#include "util/errors.h"
#include "tests/support/testutil.h"
#include "update/unpack.h"

#include <QDir>

#include <gtest/gtest.h>

#include "tests/support/qt_print.h"

using namespace orvane;
using namespace orvane::test;

namespace {

QByteArray Text(int lines) {
    QByteArray data;
    for (int i = 0; i < lines; ++i)
        data += "line " + QByteArray::number(i) + " of a game file that compresses well\n";
    return data;
}

// The target folder's entries, hidden ones included (a staging folder left behind would show).
QStringList Entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

struct MethodCase {
    const char* name;
    QStringList switches;
};

class UnpackMethod : public ::testing::TestWithParam<MethodCase> {};

TEST_P(UnpackMethod, ReplacesTheTargetWithTheItem) {
    TempDir source, target;
    const QByteArray content = Text(3000);
    WriteFile(source.file(QStringLiteral("game.dat")), content);
    const QString archive = source.file(QStringLiteral("game.dat.7z"));
    Make7zWithCommand(archive, source.path(), {QStringLiteral("game.dat")}, GetParam().switches);
    WriteFile(target.file(QStringLiteral("game.dat")), "old content");

    Unpack7z(archive, target.path());
    EXPECT_EQ(ReadFile(target.file(QStringLiteral("game.dat"))), content);
    EXPECT_EQ(Entries(target.path()), QStringList({"game.dat"}));
}

INSTANTIATE_TEST_SUITE_P(Methods, UnpackMethod,
                         ::testing::Values(MethodCase{"LZMA", {"-m0=LZMA"}},
                                           MethodCase{"LZMA2", {"-m0=LZMA2"}},
                                           MethodCase{"PPMd", {"-m0=PPMd"}},
                                           MethodCase{"BCJ", {"-m0=BCJ", "-m1=LZMA"}},
                                           MethodCase{"Copy", {"-m0=Copy"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Unpack, LibarchiveWrittenArchiveWithAnItemInAnExistingFolder) {
    TempDir work, target;
    QDir().mkpath(target.file(QStringLiteral("system")));
    const QString archive = work.file(QStringLiteral("a.7z"));
    WriteArchive(archive, {{QStringLiteral("system/l2.ini"), "abc"}, {QStringLiteral("readme.txt"), ""}});
    Unpack7z(archive, target.path());
    EXPECT_EQ(ReadFile(target.file(QStringLiteral("system/l2.ini"))), QByteArray("abc"));
    EXPECT_EQ(ReadFile(target.file(QStringLiteral("readme.txt"))), QByteArray());
}

TEST(Unpack, RemovesAStagingFolderLeftByAKilledRun) {
    TempDir work, target;
    WriteFile(target.file(QStringLiteral(".orvane-staging-Ab12Cd/0")), "half of an item");
    WriteFile(target.file(QStringLiteral(".orvane-other/keep")), "not ours");
    const QString archive = work.file(QStringLiteral("a.7z"));
    WriteArchive(archive, {{QStringLiteral("game.dat"), "new"}});
    Unpack7z(archive, target.path());
    EXPECT_EQ(Entries(target.path()), QStringList({".orvane-other", "game.dat"}));
}

TEST(Unpack, AnItemWithAnotherNameLeavesTheTargetAlone) {
    TempDir work, target;
    WriteFile(target.file(QStringLiteral("game.dat")), "old");
    const QString archive = work.file(QStringLiteral("a.7z"));
    WriteArchive(archive, {{QStringLiteral("other.dat"), "new"}});
    Unpack7z(archive, target.path());
    EXPECT_EQ(ReadFile(target.file(QStringLiteral("game.dat"))), QByteArray("old"));
    EXPECT_EQ(ReadFile(target.file(QStringLiteral("other.dat"))), QByteArray("new"));
}

// Every failure raises, and leaves the target folder exactly as it was.
struct FailureCase {
    const char* name;
    void (*make)(const QString& archive, const TempDir& work);
};

class UnpackFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(UnpackFailure, RaisesAndChangesNothing) {
    TempDir work, target;
    WriteFile(target.file(QStringLiteral("game.dat")), "old");
    QDir().mkpath(target.file(QStringLiteral("sub")));
    const QString archive = work.file(QStringLiteral("bad.7z"));
    GetParam().make(archive, work);
    EXPECT_THROW(Unpack7z(archive, target.path()), Error);
    EXPECT_EQ(ReadFile(target.file(QStringLiteral("game.dat"))), QByteArray("old"));
    EXPECT_EQ(Entries(target.path()), QStringList({"game.dat", "sub"}));
    EXPECT_TRUE(Entries(target.file(QStringLiteral("sub"))).isEmpty());
    EXPECT_FALSE(Exists(work.file(QStringLiteral("escaped.dat"))));
}

void Truncated(const QString& archive, const TempDir& work) {
    WriteFile(work.file(QStringLiteral("game.dat")), Text(3000));
    Make7zWithCommand(archive, work.path(), {QStringLiteral("game.dat")}, {QStringLiteral("-m0=LZMA2")});
    QByteArray bytes = ReadFile(archive);
    WriteFile(archive, bytes.left(bytes.size() / 2));
}

void DamagedData(const QString& archive, const TempDir& work) {
    // stored without compression, so a flipped byte reaches the item's CRC check
    WriteFile(work.file(QStringLiteral("game.dat")), Text(300));
    Make7zWithCommand(archive, work.path(), {QStringLiteral("game.dat")}, {QStringLiteral("-m0=Copy")});
    QByteArray bytes = ReadFile(archive);
    bytes[100] = char(bytes[100] ^ 0x55);
    WriteFile(archive, bytes);
}

void SecondItemDamaged(const QString& archive, const TempDir& work) {
    // the first item is fine; it must not be moved into place either
    WriteFile(work.file(QStringLiteral("game.dat")), "new");
    WriteFile(work.file(QStringLiteral("z.dat")), Text(300));
    Make7zWithCommand(archive, work.path(), {QStringLiteral("game.dat"), QStringLiteral("z.dat")},
                      {QStringLiteral("-m0=Copy"), QStringLiteral("-ms=off")});
    QByteArray bytes = ReadFile(archive);
    bytes[32 + 3 + 100] = char(bytes[32 + 3 + 100] ^ 0x55);
    WriteFile(archive, bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnpackFailure,
    ::testing::Values(
        FailureCase{"Truncated", &Truncated}, FailureCase{"DamagedData", &DamagedData},
        FailureCase{"SecondItemDamaged", &SecondItemDamaged},
        FailureCase{"HtmlPage",
                    [](const QString& a, const TempDir&) {
                        WriteFile(a, "<html><body><h1>404 Not Found</h1></body></html>");
                    }},
        FailureCase{"MissingFile", [](const QString&, const TempDir&) {}},
        FailureCase{"ParentComponent",
                    [](const QString& a, const TempDir&) {
                        WriteArchive(a, {{QStringLiteral("game.dat"), "new"},
                                         {QStringLiteral("../escaped.dat"), "x"}});
                    }},
        FailureCase{"AbsoluteName",
                    [](const QString& a, const TempDir& w) {
                        WriteArchive(a, {{QStringLiteral("game.dat"), "new"},
                                         {w.file(QStringLiteral("escaped.dat")), "x"}});
                    }},
        FailureCase{
            "MissingSubfolder",
            [](const QString& a, const TempDir&) {
                WriteArchive(a, {{QStringLiteral("game.dat"), "new"}, {QStringLiteral("nosuch/x.dat"), "x"}});
            }},
        FailureCase{"FileOverAFolder",
                    [](const QString& a, const TempDir&) {
                        WriteArchive(a, {{QStringLiteral("game.dat"), "new"}, {QStringLiteral("sub"), "x"}});
                    }},
        FailureCase{"Encrypted",
                    [](const QString& a, const TempDir& w) {
                        WriteFile(w.file(QStringLiteral("game.dat")), "new");
                        Make7zWithCommand(a, w.path(), {QStringLiteral("game.dat")},
                                          {QStringLiteral("-psecret")});
                    }},
        FailureCase{"Symlink",
                    [](const QString& a, const TempDir&) {
                        WriteArchive(a, {{QStringLiteral("game.dat"), "new"},
                                         {QStringLiteral("link"), {}, QStringLiteral("/etc/passwd")}});
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Unpack, RefusesAPathThroughASymlinkedFolder) {
    TempDir work, target, elsewhere;
    ASSERT_TRUE(QFile::link(elsewhere.path(), target.file(QStringLiteral("linked"))));
    const QString archive = work.file(QStringLiteral("a.7z"));
    WriteArchive(archive, {{QStringLiteral("linked/x.dat"), "x"}});
    EXPECT_THROW(Unpack7z(archive, target.path()), Error);
    EXPECT_TRUE(Entries(elsewhere.path()).isEmpty());
}

TEST(Unpack, MessageNamesTheArchiveAndTheReason) {
    TempDir work;
    const QString archive = work.file(QStringLiteral("page.7z"));
    WriteFile(archive, "<html></html>");
    try {
        Unpack7z(archive, work.path());
        FAIL() << "no error raised";
    } catch (const Error& error) {
        EXPECT_TRUE(error.message().startsWith(QStringLiteral("Cannot unpack \"%1\": ").arg(archive)));
        EXPECT_GT(error.message().size(), QStringLiteral("Cannot unpack \"%1\": ").arg(archive).size());
    }
}

} // namespace
