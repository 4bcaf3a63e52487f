/*
 * Runs whole builds with both packers and checks that UnpackSingleItem and the real 7zz can read
 * the archives back, with the expected item name, size, CRC and coders. Bash scripts named 7zz,
 * put first on the PATH, make packing fail in chosen ways; the build must then throw and leave the
 * earlier release as it was. A stop flag set from another thread must end a running 7zz. The last
 * test pins the dictionary and method switches by level and file size and compares a built archive
 * with one that 7zz makes by itself.
 */
#include "tests/support/test_data.h"
#include "tests/support/testutil.h"
#include "tools/publish/build/builder.h"
#include "tools/publish/check/checker.h"
#include "tools/publish/pack/sevenzip.h"
#include "tools/publish/pack/sevenzip_command.h"
#include "update/archive/sevenzip_headers.h"
#include "update/archive/unpack.h"
#include "util/errors.h"
#include "util/utf8_locale.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <string>
#include <thread>

namespace orvane::publish {
namespace {

using test::Exists;
using test::LocaleEnvironmentGuard;
using test::Noise;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Writes an executable script named 7zz into `dir`.
void WriteFake7zz(const QString& dir, const QString& script) {
    // The folder must end with a slash, as the name is added to it without one.
    test::WriteProgram(dir + QStringLiteral("7zz"), script.toUtf8());
}

QStringList PartFiles(const QString& dir) {
    QStringList found;
    // Hidden files are asked for explicitly, since QDirIterator would otherwise skip a partial
    // archive whose name starts with a dot.
    QDirIterator it(dir, {QStringLiteral("*.part")}, QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(it.next());
    return found;
}

// Found once at program start, before a test puts a fake 7zz on the PATH. The fakes call the real
// program through this path; by name they would find themselves.
const QString Real7zz = QStandardPaths::findExecutable(QStringLiteral("7zz"));

struct Source {
    const char* path;    // in the game folder, or the self file's name
    const char* archive; // in the update folder
    // The name stored inside the archive. It is the file's own name except for the launcher, which
    // is stored as L.exe.New.
    const char* item;
    QByteArray content;
    const char* coders7zz; // the method IDs that 7zz is asked for: LZMA2, after BCJ for programs
};

const Source Sources[] = {
    {"data/big.bin", "data/big.bin.7z", "big.bin", Noise(300000, 3),
     "21"}, // above the size the library packs
    {"system/l2.exe", "system/l2.exe.7z", "l2.exe", "game client", "21 03030103"},
    {"empty.txt", "empty.txt.7z", "empty.txt", "", "21"},
    {"Über Straße.txt", "Über Straße.txt.7z", "Über Straße.txt", "unicode", "21"},
    {"L.exe", "L.exe.7z", "L.exe.New", "new launcher", "21 03030103"},
};

// The method IDs of the content's coders, in hex, blank-separated; the header's chain comes first
// when the header is packed.
QString ContentCoders(const QString& archive) {
    QFile file(archive);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<cannot open>");
    const QList<SevenZipCoderChain> chains = ReadSevenZipCoderChains(file);
    QStringList ids;
    for (const QByteArray& id : chains.isEmpty() ? SevenZipCoderChain() : chains.last())
        ids << QString::fromLatin1(id.toHex());
    return ids.join(u' ');
}

class Packers : public ::testing::TestWithParam<Packer> {};

TEST_P(Packers, ArchivesUnpackWithTheLaunchersUnpackerAndTestCleanWith7zz) {
    TempDir game, launcher, out;
    for (const Source& s : Sources) {
        const QString path = QString::fromUtf8(s.path);
        // The launcher goes in by selfFile and not as a game file, so it is kept out of the game
        // folder.
        WriteFile(path == u"L.exe" ? launcher.file(path) : game.file(path), s.content);
    }
    BuildOptions options;
    options.gameDir = game.path();
    options.outDir = out.path();
    options.selfFile = launcher.file(QStringLiteral("L.exe"));
    options.level = 1;
    options.packer = GetParam();
    const BuildSummary summary = BuildUpdateFolder(options, nullptr);
    EXPECT_EQ(summary.packed.size(), 5);
    EXPECT_TRUE(PartFiles(out.path()).isEmpty());

    for (const Source& s : Sources) {
        SCOPED_TRACE(s.path);
        const QString archive = out.file(QString::fromUtf8(s.archive));
        TempDir unpacked;
        const UnpackedFile written = UnpackSingleItem(archive, QString::fromUtf8(s.item), s.content.size(),
                                                      unpacked.file(QStringLiteral("file")));
        EXPECT_EQ(written.size, s.content.size());
        EXPECT_EQ(CrcText(written.crc), test::Crc(s.content));
        EXPECT_EQ(ReadFile(unpacked.file(QStringLiteral("file"))), s.content);
        // an empty file has no coders; the library's writer uses LZMA2 without filters
        if (!s.content.isEmpty()) {
            // With 7zz the two .exe rows expect "21 03030103", LZMA2 and the BCJ filter; the
            // built-in packer is held to plain LZMA2 for the same files.
            EXPECT_EQ(ContentCoders(archive), GetParam() == Packer::SevenZip ? s.coders7zz : "21");
        }

        QProcess test;
        test.start(Real7zz, {QStringLiteral("t"), archive});
        ASSERT_TRUE(test.waitForFinished(60000));
        EXPECT_EQ(test.exitCode(), 0) << test.readAll().toStdString();
    }
    CheckTarget target = OpenCheckTarget(out.path());
    EXPECT_TRUE(CheckManifest(target.manifestFile, *target.archives).clean());
}

INSTANTIATE_TEST_SUITE_P(Both, Packers, ::testing::Values(Packer::Builtin, Packer::SevenZip),
                         [](const auto& info) {
                             return std::string(info.param == Packer::Builtin ? "Builtin" : "SevenZip");
                         });

// Item names are written as UTF-8 also in a program started with LC_ALL=C, where libarchive alone
// writes a damaged archive.
TEST(PackSingleFile, StoresANonAsciiNameInAProgramStartedWithLcAllC) {
    TempDir work;
    const QString name = QStringLiteral("\u00e9t\u00e9 \u00dcber.txt");
    WriteFile(work.file("source"), "summer");
    // The environment has to be set first, because SetLocaleWithUtf8Characters must find LC_ALL=C
    // in force; the guard lives until the end of the test and covers the packing as well.
    const LocaleEnvironmentGuard environment({QStringLiteral("LC_ALL=C")});
    SetLocaleWithUtf8Characters();
    QString error;
    try {
        PackSingleFile(work.file("source"), name, work.file("a.7z"), 1);
    } catch (const Error& e) {
        error = e.message();
    }
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    UnpackSingleItem(work.file("a.7z"), name, 6, work.file("unpacked"));
    EXPECT_EQ(ReadFile(work.file("unpacked")), QByteArray("summer"));
}

// A fake 7zz before the real one on the PATH; listing goes to the real one.
struct FakeCase {
    const char* name;
    const char* whenAdding; // shell lines run for "7zz a ..."; null: no 7zz on the PATH at all
    const char* message;
};

class FailingPacker : public ::testing::TestWithParam<FakeCase> {};

TEST_P(FailingPacker, FailsTheBuildAndKeepsThePreviousFolder) {
    TempDir game, out, bin;
    WriteFile(game.file("a.txt"), "first");
    BuildOptions options;
    options.gameDir = game.path();
    options.outDir = out.path();
    options.level = 1;
    // The release that must survive. It is built before the packer and the PATH are changed, so no
    // fake can touch it.
    BuildUpdateFolder(options, nullptr);
    const QByteArray manifest = ReadFile(out.file("updates.lst"));

    WriteFile(game.file("new/b.bin"), Noise(200000, 5));
    const FakeCase& c = GetParam();
    // A call whose first argument is not "a" is handed to the real 7zz, so listing works and only
    // adding goes wrong. The two-argument arg fills %1 and %2 in one pass, so a percent sign in
    // the inserted text is left alone.
    if (c.whenAdding != nullptr)
        WriteFake7zz(
            bin.path(),
            QStringLiteral("#!/bin/bash\nREAL='%1'\nif [ \"$1\" != a ]; then exec \"$REAL\" \"$@\"; fi\n%2\n")
                .arg(Real7zz, QString::fromUtf8(c.whenAdding)));
    // For the null case the PATH is the empty folder alone. Otherwise that folder comes first, so
    // its 7zz hides the real one while cat and head are still found.
    const test::PathGuard path(c.whenAdding == nullptr ? bin.path()
                                                       : bin.path() + u':' + qEnvironmentVariable("PATH"));
    options.packer = Packer::SevenZip;
    try {
        BuildUpdateFolder(options, nullptr);
        FAIL() << "the build went through";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message))) << e.what();
    }
    EXPECT_EQ(ReadFile(out.file("updates.lst")), manifest);
    EXPECT_FALSE(Exists(out.file("new/b.bin.7z")));
    EXPECT_TRUE(PartFiles(out.path()).isEmpty()) << PartFiles(out.path()).join(u' ').toStdString();
    TempDir unpacked;
    UnpackSingleItem(out.file("a.txt.7z"), QStringLiteral("a.txt"), 5, unpacked.file("a.txt"));
    EXPECT_EQ(ReadFile(unpacked.file("a.txt")), "first");
}

// The first three fakes fail by themselves. ExitsWithError reads all its input before it exits,
// while ExitsAtOnce reads none, so the build may meet a broken pipe and must still report the exit
// code. The other scripts run the real 7zz with changed arguments or input, so the fault shows
// only when the archive is checked: DropsBytes passes on 100 of the 200000 bytes. NotOnPath needs
// no script.
INSTANTIATE_TEST_SUITE_P(
    Fakes, FailingPacker,
    ::testing::Values(
        FakeCase{"ExitsWithError", "cat > /dev/null; echo 'disk on fire' >&2; exit 2",
                 "exit code 2: disk on fire"},
        FakeCase{"ExitsAtOnce", "exit 7", "exit code 7"}, FakeCase{"Killed", "kill -9 $$", "7zz was killed"},
        FakeCase{"WrongItemName",
                 "args=(); for x in \"$@\"; do case $x in -si*) args+=(-siwrong.bin);; *) args+=(\"$x\");; "
                 "esac; done\nexec \"$REAL\" \"${args[@]}\"",
                 "named 'wrong.bin'"},
        FakeCase{"DropsBytes", "{ head -c 100; cat > /dev/null; } | \"$REAL\" \"$@\"",
                 "has 100 bytes instead of"},
        // without -mtr- the item is stored as the pipe 7zz reads from
        FakeCase{"StoresItsInputPipe",
                 "args=(); for x in \"$@\"; do [ \"$x\" = -mtr- ] || args+=(\"$x\"); done\nexec \"$REAL\" "
                 "\"${args[@]}\"",
                 "not a regular file"},
        // a filter that launchers cannot read, whatever 7zz was asked for
        FakeCase{"AddsAFilterLaunchersCannotRead",
                 "args=(); for x in \"$@\"; do [ \"$x\" = -- ] && args+=(-mf=ARM64); args+=(\"$x\"); done\n"
                 "exec \"$REAL\" \"${args[@]}\"",
                 "7zz's archive uses the ARM64 filter, which this launcher cannot read; publish without it"},
        FakeCase{"NotOnPath", nullptr, "7zz command is not on the PATH"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PackerStop, KillsTheRunning7zzAndLeavesNoPartialArchive) {
    TempDir game, out, bin;
    WriteFile(game.file("big.bin"), Noise(12 << 20, 9));
    // reads nothing, so the pipe fills up and the build waits
    WriteFake7zz(
        bin.path(),
        QStringLiteral("#!/bin/bash\necho $$ > '%1'\nexec sleep 60\n").arg(bin.file(QStringLiteral("pid"))));
    const test::PathGuard path(bin.path() + u':' + qEnvironmentVariable("PATH"));
    std::atomic<bool> stop{false};
    BuildOptions options;
    options.gameDir = game.path();
    options.outDir = out.path();
    options.packer = Packer::SevenZip;
    options.stop = &stop;
    QString message;
    // The Error is caught inside the thread, since an exception that leaves a thread's function
    // ends the program. message is written there and read only after join, so it needs no lock.
    std::thread build([&] {
        try {
            BuildUpdateFolder(options, nullptr);
        } catch (const Error& e) {
            message = e.message();
        }
    });
    // Waits until the script has written its pid, so that the stop hits a running 7zz and not a
    // build that has yet to start one.
    const bool started = test::WaitUntil([&] { return QFileInfo(bin.file("pid")).size() > 0; });
    stop = true;
    build.join();
    // Checked only after the join: a return from the test with the thread still joinable would
    // call std::terminate.
    ASSERT_TRUE(started);
    EXPECT_EQ(message, QStringLiteral("Stopped"));
    // exec keeps the process number, so the pid the shell wrote is also that of the sleep that
    // took its place.
    const pid_t pid = ReadFile(bin.file("pid")).trimmed().toInt();
    ASSERT_GT(pid, 0);
    // Signal 0 sends nothing and only asks whether the process exists. ESRCH means it is gone and
    // has been waited for, since a zombie would still be found.
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
    EXPECT_TRUE(PartFiles(out.path()).isEmpty());
    EXPECT_FALSE(Exists(out.file("updates.lst")));
}

} // namespace
// Fed through a pipe, 7zz gets the dictionary it would pick for the file itself: the level's own,
// shrunk to the file's size.
TEST(SevenZipDictionary, AsSevenZipPicksForAFileOfThatSize) {
    // The expected dictionary is the smallest 2^n or 3 * 2^n, from 4096 up, that holds the file:
    // 5000 gives 6144, which is 3 * 2048, and 200000 gives 262144, as 3 * 65536 = 196608 is too
    // small. An empty text means no switch, so the level's own dictionary applies, as for 16 MiB
    // at level 5.
    const struct {
        int level;
        qint64 size;
        const char* expected;
    } cases[] = {
        {5, 100, "-md=4096b"},
        {5, 5000, "-md=6144b"},
        {5, 100000, "-md=131072b"},
        {5, 16 << 20, ""},
        {5, 12 << 20, "-md=12582912b"},
        {1, 10 << 20, ""},
        {1, 200000, "-md=262144b"},
        {9, 40 << 20, "-md=50331648b"},
        {9, 1LL << 30, ""},
        {0, 100, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DictionarySwitch(c.level, c.size), QString::fromUtf8(c.expected))
            << c.level << " " << c.size;

    // a file of a few MiB and up is packed in blocks that launchers decode apart
    const struct {
        int level;
        qint64 size;
        const char* expected;
    } methods[] = {
        {5, 100000, "-m0=lzma2"},
        {5, (8LL << 20) - 1, "-m0=lzma2"},
        {5, 8LL << 20, "-m0=lzma2:c=4194304b"},
        {9, (32LL << 20) - 1, "-m0=lzma2:c=4194304b"},
        {9, 32LL << 20, "-m0=lzma2:c=8388608b"},
        {5, 1LL << 30, "-m0=lzma2:c=8388608b"},
        {0, 1LL << 30, "-m0=lzma2"},
    };
    // Blocks of 4 MiB start at 8 MiB and blocks of 8 MiB at 32 MiB; one byte less gives the
    // smaller choice. Level 0 gets no block size even for 1 GiB.
    for (const auto& c : methods)
        EXPECT_EQ(MethodSwitch(c.level, c.size), QString::fromUtf8(c.expected)) << c.level << " " << c.size;

    // the archive of a 100 kB file lists the same method as 7zz's own archive of that file
    TempDir dir;
    WriteFile(dir.file("game/a.bin"), Noise(100000, 9));
    BuildOptions options;
    options.gameDir = dir.file("game");
    options.outDir = dir.file("out");
    options.level = 5;
    options.packer = Packer::SevenZip;
    BuildUpdateFolder(options, nullptr);
    const auto method = [](const QStringList& arguments) {
        QProcess process;
        process.start(QStringLiteral("7zz"), arguments);
        EXPECT_TRUE(process.waitForFinished(60000));
        for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split(u'\n')) {
            if (line.startsWith(QStringLiteral("Method = ")))
                return line;
        }
        return QString();
    };
    QProcess own;
    // 7zz gets the file by name here and can see its size. Level and method are the same as in the
    // build above, so the Method lines agree only if the build asked for the dictionary that 7zz
    // picks itself.
    own.start(QStringLiteral("7zz"),
              {QStringLiteral("a"), QStringLiteral("-bso0"), QStringLiteral("-m0=lzma2"),
               QStringLiteral("-mx=5"), dir.file("own.7z"), dir.file("game/a.bin")});
    ASSERT_TRUE(own.waitForFinished(60000));
    const QString ours = method({QStringLiteral("l"), QStringLiteral("-slt"), dir.file("out/a.bin.7z")});
    // Two empty results would be equal, so the comparison below counts only when a line was found.
    EXPECT_FALSE(ours.isEmpty());
    EXPECT_EQ(ours, method({QStringLiteral("l"), QStringLiteral("-slt"), dir.file("own.7z")}));
}

} // namespace orvane::publish
