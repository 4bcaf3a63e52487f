// `orvane-publish check` against an update folder served on 127.0.0.1: progress, problems named as the
// launcher meets them, and no temporary file left behind, also when stopped.
#include "tests/support/child_process.h"
#include "tests/support/foreign_folder.h"
#include "tests/support/http_server.h"
#include "tests/support/test_data.h"
#include "tests/support/testutil.h"
#include "update/manifest/manifest.h"
#include "update/manifest/object_path.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

namespace {

using namespace orvane::test;

// Runs the built `orvane-publish` as a child process and judges it by its exit code, its merged
// output and what it leaves in its temporary folder. The base fixture publishes a two-file game
// into `served`, which an in-process HTTP server offers, so tests choose the server's behaviour by
// the address they pass to `check`. Derived fixtures publish further releases on top: one damages
// single objects in the served folder, the other compares a cache with its origin. Each `Run`
// overwrites `output`, so a test must examine it before the next run.
class RemoteCheck : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFile(game.file("system/l2.exe"), "client");
        WriteFile(game.file("maps/a b.map"), QByteArray(300000, 'm'));
        ASSERT_EQ(Run({QStringLiteral("build"), game.path(), served.path(), QStringLiteral("--startup"),
                       QStringLiteral("system/*"), QStringLiteral("-q")}),
                  0)
            << output.toStdString();
    }

    // Runs the tool with its temporary folder inside `temp`; returns its exit status.
    int Run(const QStringList& arguments) {
        // A run that exceeds the minute is recorded as a failure but does not end the test. The
        // process is local, so its destructor kills a child that is still running.
        QProcess process;
        start(process, arguments);
        EXPECT_TRUE(process.waitForFinished(60000));
        output = QString::fromUtf8(process.readAll());
        // A crash has no meaningful exit code. Returning -1 keeps it apart from the 0 and 1 that
        // the tests compare with.
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    // Kept apart from `Run` so that a test can act while the tool is still working, as the
    // interruption test does. The environment and the channel mode must be set before
    // `process.start`, since the child takes them over at launch.
    void start(QProcess& process, const QStringList& arguments) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), temp.path());
        process.setProcessEnvironment(environment);
        // Both streams arrive in one string, so an empty `output` means the tool was silent on
        // standard error too.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(ORVANE_BIN_DIR "/orvane-publish"), arguments);
    }
    // Hidden entries count as leftovers, and folders do as well as files. Without `NoDotAndDotDot`
    // the list would hold "." and ".." even for an empty folder.
    QStringList TempLeft() const {
        return QDir(temp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    // The folders stand before `server` because members are initialised in declaration order and
    // the server takes `served.path()`. Destruction runs the other way, so the server goes before
    // the folder it serves.
    TempDir game, served, temp;
    TestHttpServer server{served.path()};
    QString output;
};

// An address under `status/` fails the list itself, so its row expects the launcher's own message
// about a missing list. Those under `a/` let the list through and spoil the archives, so their
// rows expect a problem with an archive's name in it. All rows share the one release from `SetUp`,
// as checking does not change it.
TEST_F(RemoteCheck, InvocationsAgainstTheServer) {
    const struct {
        const char* name;
        QString address;
        QStringList options;
        int code;
        QString line; // in the output; empty: the output is empty
    } table[] = {
        {"clean, with progress lines",
         server.url(),
         {},
         0,
         QStringLiteral("[1/2 archives, 67%] checked maps\\a b.map\n")},
        {"clean summary",
         server.url(QStringLiteral("updates.lst")),
         {},
         0,
         QStringLiteral("1 start-up, 1 full check, 0 neither, 0 self; 0 problems\n")},
        {"quiet and clean", server.url(), {QStringLiteral("--quiet")}, 0, QString()},
        {"manifest missing",
         server.url(QStringLiteral("status/404/")),
         {},
         1,
         QStringLiteral(
             "problem: the server answered HTTP 404 for %1updates.lst: the launcher shows \"ERROR: LST "
             "file not found\" and updates nothing\n")
             .arg(server.url(QStringLiteral("status/404/")))},
        {"archives missing",
         server.url(QStringLiteral("a/status/404/")),
         {QStringLiteral("-q")},
         1,
         QStringLiteral("       problem: archive system/l2.exe.7z is missing (HTTP 404)\n")},
        // error pages larger than the archive they stand for
        {"archive missing behind a large page",
         server.url(QStringLiteral("a/bigstatus/404/")),
         {QStringLiteral("-q")},
         1,
         QStringLiteral("       problem: archive system/l2.exe.7z is missing (HTTP 404)\n")},
        {"archive forbidden behind a large page",
         server.url(QStringLiteral("a/bigstatus/403/")),
         {QStringLiteral("-q")},
         1,
         QStringLiteral("       problem: archive system/l2.exe.7z is refused by the server (HTTP 403)")},
        {"archive forbidden",
         server.url(QStringLiteral("a/status/403/")),
         {QStringLiteral("-q")},
         1,
         QStringLiteral("       problem: archive maps/a b.map.7z is refused by the server (HTTP 403)")},
        {"archive server error",
         server.url(QStringLiteral("a/status/500/")),
         {QStringLiteral("-q")},
         1,
         QStringLiteral("       problem: archive system/l2.exe.7z cannot be fetched (HTTP 500)\n")},
        {"archive without end",
         server.url(QStringLiteral("a/endless/")),
         {QStringLiteral("--progress"), QStringLiteral("none")},
         1,
         QStringLiteral("is larger than the")},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        const int code = Run(QStringList{QStringLiteral("check"), row.address} + row.options);
        EXPECT_EQ(code, row.code) << output.toStdString();
        // Every string contains the empty string, so a quiet row needs an exact comparison;
        // `contains` would pass whatever was printed.
        if (row.line.isEmpty())
            EXPECT_EQ(output, QString());
        else
            EXPECT_TRUE(output.contains(row.line)) << output.toStdString();
        EXPECT_FALSE(output.contains(QStringLiteral("hosts file: \n")));
        // Checked for each row, so runs that end with a problem must clean up just as the
        // successful ones do.
        EXPECT_EQ(TempLeft(), QStringList());
    }
}

// Ctrl-C in the middle of an archive's transfer: the program ends at once, says so, and leaves no
// temporary file.
TEST_F(RemoteCheck, InterruptedCheckRemovesItsTemporaryFiles) {
    QProcess process;
    start(process, {QStringLiteral("check"), server.url(QStringLiteral("a/stall/")),
                    QStringLiteral("--progress"), QStringLiteral("bar")});
    // The signal must land during a transfer. Waiting for the first `.7z` request shows that the
    // list has been read and an archive asked for, and the stalled answer keeps the tool there.
    ASSERT_TRUE(WaitUntil([&] { return server.requests().filter(QStringLiteral(".7z")).size() == 1; }));
    // Shows that there is something to remove; otherwise the empty folder at the end of the test
    // would prove nothing.
    ASSERT_FALSE(TempLeft().isEmpty()) << "the transfer writes to a temporary folder";
    ::kill(pid_t(process.processId()), SIGINT);
    ASSERT_TRUE(process.waitForFinished(20000));
    const QString said = QString::fromUtf8(process.readAll());
    // A process killed by an unhandled SIGINT is reported as `CrashExit`. `NormalExit` therefore
    // shows that the tool caught the signal and ended by itself.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1) << said.toStdString();
    // The match starts with "left" and a line break, so the message must begin on a new line after
    // the progress bar. The count is 0 of 2 because the first archive was still under way.
    EXPECT_TRUE(said.contains(QStringLiteral("left\norvane-publish: stopped after 0 of 2 archives")))
        << said.toStdString();
    EXPECT_EQ(TempLeft(), QStringList());
}

} // namespace

namespace {

// What the tool prints of an address keeps its password out, and a server's text cannot steer the
// terminal: control characters come out as \xNN.
TEST_F(RemoteCheck, PrintsNoPasswordAndNoControlCharacterFromTheServer) {
    // The 404 makes the tool print the address in its problem line, which gives the password a
    // chance to appear. The user name is masked along with it: `op:s3cret` becomes `***`.
    const QString withPassword = server.url(QStringLiteral("status/404/"))
                                     .replace(QStringLiteral("http://"), QStringLiteral("http://op:s3cret@"));
    EXPECT_EQ(Run({QStringLiteral("check"), withPassword}), 1);
    EXPECT_FALSE(output.contains(QStringLiteral("s3cret"))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("http://***@127.0.0.1"))) << output.toStdString();

    // The file name carries a clear-screen sequence (ESC, then `[2J`) and a bell. In C++ a hex
    // escape runs on through every following hex digit; here `[` and `.` end them, so take care
    // when changing the letters after `\x1b` or `\x07`.
    WriteFile(served.file("ctl/updates.lst"), "[files]\nfcount=1\nF1=\\evil\x1b[2J\x07.txt|1|1|c\n");
    EXPECT_EQ(Run({QStringLiteral("check"), server.url(QStringLiteral("ctl/"))}), 1);
    EXPECT_FALSE(output.contains(QChar(0x1b))) << output.toStdString();
    EXPECT_FALSE(output.contains(QChar(0x07)));
    // Only the control bytes are rewritten. The harmless rest of the sequence, `[2J`, stays
    // readable.
    EXPECT_TRUE(output.contains(QStringLiteral("\\x1b[2J\\x07.txt"))) << output.toStdString();
}

} // namespace

namespace {

using namespace orvane;
using namespace orvane::test;

// A release with a self entry and a patch, whose objects the table below spoils one at a time.
class CheckObjects : public RemoteCheck {
protected:
    // Three builds go into the same folder. The base one publishes the two-file game, the second
    // adds the launcher and `table.dat`, and the third finds `table.dat` changed and so has an
    // older version to make a patch from. No other file changes between the last two, hence
    // exactly one patch.
    void SetUp() override {
        RemoteCheck::SetUp();
        WriteFile(game.file("orvane"), "launcher, build 1");
        WriteFile(game.file("system/table.dat"), Noise(200000, 7));
        ASSERT_EQ(Build(), 0) << output.toStdString();
        QByteArray table = ReadFile(game.file("system/table.dat"));
        // XOR with a non-zero value is certain to change the byte, and the size stays at 200000.
        table[1000] = char(table[1000] ^ 0x55);
        WriteFile(game.file("system/table.dat"), table);
        ASSERT_EQ(Build(), 0) << output.toStdString();
        manifest = Manifest::parse(ReadFile(served.file(QStringLiteral("updates.lst"))));
        // The fault table dereferences `*m.self` and calls `patches.front()`, so both must exist
        // before a test body runs.
        ASSERT_TRUE(manifest.self);
        ASSERT_EQ(manifest.patches.size(), 1u);
    }
    int Build() {
        return Run({QStringLiteral("build"), game.path(), served.path(), QStringLiteral("--startup"),
                    QStringLiteral("system/*"), QStringLiteral("--self"), game.file("orvane"),
                    QStringLiteral("-q")});
    }

    Manifest manifest;
};

// Which object goes wrong and how: returns its path, which the problem must name.
struct ObjectFault {
    // Becomes part of the test's name through the generator at the end of the table, so it must be
    // unique and made of letters, digits or underscores.
    const char* name;
    // Damages the served folder and returns the text expected directly before `problem` in the
    // output, which may include a leading word such as "object ".
    std::function<QString(const Manifest&, const QString& served)> spoil;
    const char* problem; // after the object's path; empty: no problem at all
};

// The path is relative and has no leading slash. Callers append it straight to `served`, which
// must therefore end in one.
QString FileObject(const Manifest& manifest) {
    return ArchiveSourcePath(manifest.release, manifest.files.front());
}

// The build links an object and its legacy archive to one file: spoiling the object alone takes a copy
// of its own.
QString Detached(const QString& path) {
    // The bytes must be read before the name is removed. Removing unlinks this name alone, and the
    // write then creates a separate file, leaving the legacy archive intact.
    const QByteArray bytes = ReadFile(path);
    QFile::remove(path);
    WriteFile(path, bytes);
    return path;
}

// Keeps the size and changes the content, so only the hash can reveal the damage. The file must
// not be empty, as the last byte is indexed directly.
QString FlipLastByte(const QString& path) {
    QByteArray bytes = ReadFile(Detached(path));
    bytes[bytes.size() - 1] = char(bytes[bytes.size() - 1] ^ 1);
    WriteFile(path, bytes);
    return path;
}

class CheckObjectFaults : public CheckObjects, public ::testing::WithParamInterface<ObjectFault> {};

// The damage is done once and then checked twice, first as a folder on disk and then over HTTP, so
// both ways must report the same object in the same words.
TEST_P(CheckObjectFaults, NameTheObjectInTheFolderAndAtItsAddress) {
    const QString object = GetParam().spoil(manifest, served.path());
    for (const QString& target : {served.path(), server.url()}) {
        SCOPED_TRACE(target.toStdString());
        const int code = Run({QStringLiteral("check"), target, QStringLiteral("-q")});
        // Tests for an empty C string, which marks the undamaged row. That row guards against a
        // check that reports problems in a good release.
        if (*GetParam().problem == 0) {
            EXPECT_EQ(code, 0) << output.toStdString();
            EXPECT_EQ(output, QString());
            continue;
        }
        EXPECT_EQ(code, 1);
        EXPECT_TRUE(output.contains(object + QString::fromUtf8(GetParam().problem))) << output.toStdString();
        // One damaged object must give one problem, with no follow-up reports about the legacy
        // archive or other entries.
        EXPECT_EQ(output.count(QStringLiteral("problem:")), 1) << output.toStdString();
    }
}

// Missing objects are simply removed, since that drops one name and leaves a linked legacy archive
// alone; changed ones go through `Detached` first. Cutting to 10 bytes exercises the size
// comparison, flipping a byte the hash. Patch rows begin with "): " because the tool prints a
// patch's path inside parentheses.
INSTANTIATE_TEST_SUITE_P(
    Objects, CheckObjectFaults,
    ::testing::Values(ObjectFault{"Clean", [](const Manifest&, const QString&) { return QString(); }, ""},
                      ObjectFault{"EntryObjectMissing",
                                  [](const Manifest& m, const QString& served) {
                                      QFile::remove(served + FileObject(m));
                                      return QStringLiteral("object ") + FileObject(m);
                                  },
                                  " is missing"},
                      ObjectFault{"EntryObjectCut",
                                  [](const Manifest& m, const QString& served) {
                                      QFile::resize(Detached(served + FileObject(m)), 10);
                                      return QStringLiteral("archive ") + FileObject(m);
                                  },
                                  " is 10 bytes, the signed list says"},
                      ObjectFault{"EntryObjectChanged",
                                  [](const Manifest& m, const QString& served) {
                                      FlipLastByte(served + FileObject(m));
                                      return QStringLiteral("archive ") + FileObject(m);
                                  },
                                  " has SHA-256"},
                      ObjectFault{"SelfObjectMissing",
                                  [](const Manifest& m, const QString& served) {
                                      QFile::remove(served + ArchiveSourcePath(m.release, *m.self));
                                      return QStringLiteral("object ") +
                                             ArchiveSourcePath(m.release, *m.self);
                                  },
                                  " is missing"},
                      ObjectFault{"SelfObjectChanged",
                                  [](const Manifest& m, const QString& served) {
                                      FlipLastByte(served + ArchiveSourcePath(m.release, *m.self));
                                      return QStringLiteral("archive ") +
                                             ArchiveSourcePath(m.release, *m.self);
                                  },
                                  " has SHA-256"},
                      ObjectFault{"PatchObjectMissing",
                                  [](const Manifest& m, const QString& served) {
                                      QFile::remove(served + m.patches.front().path);
                                      return m.patches.front().path;
                                  },
                                  "): the patch is not there"},
                      ObjectFault{"PatchObjectChanged",
                                  [](const Manifest& m, const QString& served) {
                                      FlipLastByte(served + m.patches.front().path);
                                      return m.patches.front().path;
                                  },
                                  "): the patch does not have the size and SHA-256 listed"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

using namespace orvane::test;

// check --origin against a cache in front of the update folder: what the cache serves old is named.
class StaleCache : public RemoteCheck {
protected:
    QString CacheUrl() const { return QStringLiteral("http://127.0.0.1:%1/").arg(cache.port()); }
    // The origin's port is read from a file in `work` on each call, and trimmed because a trailing
    // line break would spoil the address.
    QString OriginUrl() const {
        return QStringLiteral("http://127.0.0.1:%1/")
            .arg(QString::fromUtf8(ReadFile(work.file(QStringLiteral("origin.port"))).trimmed()));
    }
    int CheckAgainstOrigin(const QString& address, const QString& origin) {
        return Run(
            {QStringLiteral("check"), address, QStringLiteral("--origin"), origin, QStringLiteral("-q")});
    }
    // Changes `l2.exe` alone and publishes over the same folder. The map's archive stays the same,
    // so it serves as the control that must not be called stale.
    void NextRelease() {
        WriteFile(game.file("system/l2.exe"), "client, build 2");
        ASSERT_EQ(Run({QStringLiteral("build"), game.path(), served.path(), QStringLiteral("--startup"),
                       QStringLiteral("system/*"), QStringLiteral("-q")}),
                  0)
            << output.toStdString();
    }

    // Declared before `cache`, whose arguments include this folder's path.
    TempDir work;
    const ServerProcess cache{QStringLiteral(ORVANE_TESTS_DIR "/support/nginx_server.py"),
                              {served.path(), work.path(), QStringLiteral("--cache")}};
};

// The order matters: the first check fills the cache, the release then changes behind it, and the
// second check meets the old copy. It has to come while the cache still keeps that copy.
TEST_F(StaleCache, ALegacyArchiveTheCacheKeepsFromTheLastReleaseIsNamed) {
    // the check through the cache leaves the release's legacy archives in it, for their minute
    EXPECT_EQ(CheckAgainstOrigin(CacheUrl(), OriginUrl()), 0) << output.toStdString();
    EXPECT_EQ(output, QString());
    NextRelease();
    EXPECT_EQ(CheckAgainstOrigin(CacheUrl(), OriginUrl()), 1);
    EXPECT_TRUE(output.contains(QStringLiteral("problem: archive system/l2.exe.7z differs from the origin's: "
                                               "the cache serves an old copy")))
        << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("a b.map.7z differs"))) << "unchanged, so not stale";
    // the list itself is never kept by the cache; the origin compared with itself is current
    EXPECT_FALSE(output.contains(QStringLiteral("updates.lst differs"))) << output.toStdString();
    EXPECT_EQ(CheckAgainstOrigin(OriginUrl(), OriginUrl()), 0) << output.toStdString();
    EXPECT_EQ(TempLeft(), QStringList());
}

TEST_F(StaleCache, AnOldListIsNamedWithBothSerials) {
    // a cache that kept the whole first release, list included
    TempDir kept;
    // The "." after the folder's path makes `cp` copy the contents into `kept` instead of creating
    // a subfolder there.
    ASSERT_EQ(RunCommand(QStringLiteral("cp"), {QStringLiteral("-a"), served.path() + u'.', kept.path()}), 0);
    const TestHttpServer stale(kept.path());
    // The serial has to be read before `NextRelease` overwrites the list in `served`.
    const QString before = IniValue(ReadFile(served.file(QStringLiteral("updates.lst"))),
                                    QStringLiteral("release"), QStringLiteral("serial"));
    NextRelease();
    const QString after = IniValue(ReadFile(served.file(QStringLiteral("updates.lst"))),
                                   QStringLiteral("release"), QStringLiteral("serial"));
    ASSERT_NE(before, after);
    EXPECT_EQ(CheckAgainstOrigin(stale.url(), server.url()), 1);
    EXPECT_TRUE(
        output.contains(QStringLiteral("problem: updates.lst differs from the origin's (serial %1 here, %2 "
                                       "there): the cache serves an old list")
                            .arg(before, after)))
        << output.toStdString();
    // An old list is reported once by itself; the archives that differ between the two releases
    // add no problems of their own.
    EXPECT_EQ(output.count(QStringLiteral("problem:")), 1) << output.toStdString();
    // a folder on disk has no cache in front of it
    EXPECT_NE(CheckAgainstOrigin(served.path(), server.url()), 0);
    EXPECT_TRUE(output.contains(QStringLiteral("a folder on disk has no cache"))) << output.toStdString();
}

} // namespace
