/*
 * Runs the Updater's launch pass and full check from end to end against a local HTTP server.
 * Publish packs a file into the served folder and returns its manifest entry, WriteManifest lists
 * the entries, and a pass then brings the application folder up to date. The tests compare the
 * files there, the requests the server saw, and the calls the RecordingSurface noted in order.
 * Entries flagged `c` belong to the launch pass and those flagged `n` to the full check, which
 * relies on the manifest that an earlier launch pass stored locally.
 */
#include "tests/support/archives.h"
#include "util/errors.h"
#include "tests/support/http_server.h"
#include "tests/support/pass_support.h"
#include "util/paths.h"
#include "tests/support/recording_surface.h"
#include "tests/support/test_data.h"
#include "tests/support/testutil.h"
#include "update/updater.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include "tests/support/qt_print.h"

#include <functional>
#include <memory>

using namespace orvane;
using namespace orvane::test;

namespace {

class PassTest : public ::testing::Test {
public: // the case tables below publish through the fixture
    // The state has to be filled before the Updater is built on it. The user agent set here is
    // what the server is later expected to have seen.
    void SetUp() override {
        SetUpPassState(state, app.path(), server.url());
        updater = std::make_unique<Updater>(state, surface);
        updater->UserAgent = QStringLiteral("orvane-test");
    }

    // The updater is destroyed before the count is read, so a call it makes while it is being torn
    // down is counted as well.
    void TearDown() override {
        updater.reset();
        EXPECT_EQ(surface.offThreadCalls, 0) << "the control surface was used off the window's thread";
    }

    // Puts the file's archive on the server (holding `archived`, by default `content`, under the
    // entry's file name) and returns the manifest entry for `content`.
    QString Publish(const QString& path, const QByteArray& content, QChar flag,
                    const std::optional<QByteArray>& archived = std::nullopt) {
        // Manifest paths use backslashes, while the served folder and the requests use slashes:
        // "system\new\deep.dat" is served as "system/new/deep.dat.7z".
        const QString archive = served.file(QString(path).replace(u'\\', u'/') + QStringLiteral(".7z"));
        QDir().mkpath(QFileInfo(archive).absolutePath());
        // The archive may hold other bytes than the entry promises. With `archived` given, the CRC
        // and size in the entry still describe `content`, which is how a mismatch is staged.
        WriteArchive(archive, {{FileNamePart(path), archived.value_or(content)}});
        // An entry is path, CRC, size and flag, divided by bars: "new" published as a.dat for the
        // full check gives "a.dat|", its CRC, and then "|3|n".
        return QStringLiteral("%1|%2|%3|%4").arg(path, Crc(content)).arg(content.size()).arg(flag);
    }

    void WriteManifest(const QStringList& entries, const QString& extra = QString()) {
        // The qualification is needed: inside the class, the bare name would find this member
        // function and hide the helper.
        test::WriteManifest(served.file(QStringLiteral("updates.lst")), entries, extra);
    }

    QString Local(const QString& relative) const { return app.file(relative); }

    // A failed ASSERT in here leaves just this helper. The test is marked as failed, but its body
    // goes on with the next line.
    void RunLaunchPass() { ASSERT_TRUE(test::RunLaunchPass(*updater)); }
    void RunFullCheck() { ASSERT_TRUE(test::RunFullCheck(*updater)); }
    QStringList ArchiveRequests() const { return test::ArchiveRequests(server.requests()); }

    TempDir app;
    TempDir served;
    // Declared after `served`, because members are initialized in order and this one reads the
    // folder's path.
    TestHttpServer server{served.path()};
    SharedState state;
    RecordingSurface surface;
    // Declared last so that it is destroyed before the state and the surface it was built on;
    // TearDown normally resets it even earlier.
    std::unique_ptr<Updater> updater;
};

// What a worker pass does to the surface as it ends. The status text that follows is left out
// because it depends on the outcome, so the tests take the last six calls and check the sixth by
// itself or through the surface's status.
const QStringList FinishPassCalls = {"pos:total:0", "pos:file:0", "play:1", "fullcheck:1", "repaint"};

TEST_F(PassTest, LaunchPassBringsTheStartupEntriesUpToDate) {
    WriteFile(Local(QStringLiteral("same.dat")), "same");
    WriteFile(Local(QStringLiteral("changed.dat")), "old");
    WriteFile(Local(QStringLiteral("full.dat")), "left for a full check");
    // Six entries carry `c`, which is where "max:total:6" below comes from: one current, two
    // missing or outdated, one in a new folder, one pointing outside the application folder and
    // one of size zero. The seventh carries `n` and has to be left alone.
    WriteManifest({Publish(QStringLiteral("same.dat"), "same", u'c'),
                   Publish(QStringLiteral("missing.dat"), "fresh", u'c'),
                   Publish(QStringLiteral("changed.dat"), "new", u'c'),
                   Publish(QStringLiteral("system\\new\\deep.dat"), "deep", u'c'),
                   QStringLiteral("..\\outside.dat|1|1|c"), QStringLiteral("zero.dat|0|0|c"),
                   Publish(QStringLiteral("full.dat"), "full", u'n')});
    RunLaunchPass();

    EXPECT_EQ(ReadFile(Local(QStringLiteral("same.dat"))), QByteArray("same"));
    EXPECT_EQ(ReadFile(Local(QStringLiteral("missing.dat"))), QByteArray("fresh"));
    EXPECT_EQ(ReadFile(Local(QStringLiteral("changed.dat"))), QByteArray("new"));
    EXPECT_EQ(ReadFile(Local(QStringLiteral("system/new/deep.dat"))), QByteArray("deep"));
    EXPECT_EQ(ReadFile(Local(QStringLiteral("full.dat"))), QByteArray("left for a full check"));
    // An entry with size 0 and CRC 0 is passed over: no file is created and no archive is
    // requested.
    EXPECT_FALSE(Exists(Local(QStringLiteral("zero.dat"))));
    // The path that leads out of the folder is absent here too, although it counts as a step of
    // the total gauge.
    EXPECT_EQ(ArchiveRequests(),
              QStringList({"/missing.dat.7z", "/changed.dat.7z", "/system/new/deep.dat.7z"}));
    // Four requests: the manifest and the three archives.
    EXPECT_EQ(server.userAgents(), QStringList(4, QStringLiteral("orvane-test")));
    EXPECT_EQ(QDir(app.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList({"changed.dat", "full.dat", "missing.dat", "same.dat", "updates.lst"}))
        << "no temporary file is left";

    // the manifest's download moves the file gauge (held at its maximum of 100), then the manifest
    // step, then the worker from BeginPass to FinishPass
    const qsizetype manifestStep = surface.calls.indexOf(QStringLiteral("status:"));
    // The comparison below reads the two calls before this position, so they have to exist.
    ASSERT_GE(manifestStep, 2);
    EXPECT_EQ(surface.calls.mid(manifestStep - 2, 2), QStringList({"pos:file:100", "pos:file:0"}));
    const QStringList head = {"status:", "play:1",      "fullcheck:1", "repaint",
                              "play:0",  "fullcheck:0", "max:total:6"};
    EXPECT_EQ(surface.calls.mid(manifestStep, head.size()), head);
    EXPECT_EQ(surface.calls.mid(surface.calls.size() - 6), FinishPassCalls + QStringList{"status:"});
    EXPECT_EQ(surface.callsStartingWith(QStringLiteral("status:")),
              QStringList({"status:", "status:missing.dat ...", "status:changed.dat ...",
                           "status:deep.dat ...", "status:"}));
    // The total gauge is set at each of the six entries, from 0 to 5, also for those that need no
    // download. The last 0 is the reset when the pass finishes.
    EXPECT_EQ(surface.callsStartingWith(QStringLiteral("pos:total")),
              QStringList({"pos:total:0", "pos:total:1", "pos:total:2", "pos:total:3", "pos:total:4",
                           "pos:total:5", "pos:total:0"}));
    EXPECT_FALSE(state.FirstPass);
    EXPECT_TRUE(state.StartupList->isEmpty());
    EXPECT_EQ(state.FullCheckList->size(), 0);
}

struct UnavailableCase {
    const char* name;
    bool unreachable;
};

// PassTest is already a GoogleTest fixture, so the parameter comes from WithParamInterface.
// TestWithParam would bring in a second Test base class.
class ManifestUnavailable : public PassTest, public ::testing::WithParamInterface<UnavailableCase> {};

TEST_P(ManifestUnavailable, ShowsTheErrorAndStartsNoWorker) {
    // Element 1 of the settings is the address the updates come from. In the other case the server
    // is reachable but no manifest was published, so the request finds nothing.
    if (GetParam().unreachable)
        (*state.SettingsList)[1] = UnreachableUrl();
    int selfUpdateChecks = 0;
    updater->CheckSelfUpdate = [&] { ++selfUpdateChecks; };
    RunLaunchPass();
    EXPECT_EQ(surface.status, QStringLiteral("ERROR: LST file not found"));
    EXPECT_TRUE(surface.playVisible);
    EXPECT_TRUE(surface.fullCheckEnabled);
    EXPECT_FALSE(surface.calls.contains(QStringLiteral("play:0"))) << "no worker ran";
    EXPECT_FALSE(Exists(state.manifestPath()));
    EXPECT_EQ(selfUpdateChecks, 0);
    // Stays set, unlike after a pass that had its manifest.
    EXPECT_TRUE(state.FirstPass);
}

INSTANTIATE_TEST_SUITE_P(Cases, ManifestUnavailable,
                         ::testing::Values(UnavailableCase{"NotFound", false},
                                           UnavailableCase{"Unreachable", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PassTest, AManifestLeftByAnEarlierRunStillRunsTheChecks) {
    // Lies in the application folder while the server has none. The download fails as in the test
    // above, but a manifest exists locally, so the self-update check and the worker run on it.
    WriteFile(state.manifestPath(), "[files]\nfcount=0\n");
    int selfUpdateChecks = 0;
    updater->CheckSelfUpdate = [&] { ++selfUpdateChecks; };
    RunLaunchPass();
    EXPECT_EQ(selfUpdateChecks, 1);
    // the worker's FinishPass clears the error text
    EXPECT_EQ(surface.callsStartingWith(QStringLiteral("status:")),
              QStringList({"status:ERROR: LST file not found", "status:"}));
}

TEST_F(PassTest, SelfUpdateCheckRunsAfterTheManifestStepAndBeforeTheWorker) {
    WriteManifest({});
    // The hook writes into the same list as the surface, which makes its place among the recorded
    // calls comparable.
    updater->CheckSelfUpdate = [&] { surface.calls.append(QStringLiteral("self-update")); };
    RunLaunchPass();
    const qsizetype at = surface.calls.indexOf(QStringLiteral("self-update"));
    ASSERT_GE(at, 0);
    // Five calls with the hook in fourth place: the three that end the manifest step come before
    // it, and "play:0", the worker's first, comes after it.
    EXPECT_EQ(surface.calls.mid(at - 3, 5),
              QStringList({"play:1", "fullcheck:1", "repaint", "self-update", "play:0"}));

    // only while the check is pending
    surface.calls.clear();
    state.SelfUpdateState = 0;
    // The first run cleared this flag. Setting it again makes the second run differ in the
    // self-update state alone.
    state.FirstPass = true;
    RunLaunchPass();
    EXPECT_FALSE(surface.calls.contains(QStringLiteral("self-update")));
}

TEST_F(PassTest, AManifestThatCannotBeWrittenRaisesAndFreesTheButtons) {
    WriteManifest({});
    state.AppDir = app.file(QStringLiteral("no/such/folder/"));
    // Called directly and not through RunLaunchPass, so that the exception reaches the test. The
    // buttons must be usable again although the pass ended in an exception.
    EXPECT_THROW(updater->GetUpdates(), IoError);
    EXPECT_TRUE(surface.playVisible);
    EXPECT_TRUE(surface.fullCheckEnabled);
    EXPECT_FALSE(updater->PassRunning());
}

TEST_F(PassTest, FullCheckUpdatesItsEntriesAndSaysSo) {
    WriteFile(Local(QStringLiteral("a.dat")), "old");
    WriteManifest(
        {Publish(QStringLiteral("a.dat"), "new", u'n'), Publish(QStringLiteral("b.dat"), "bee", u'c')});
    RunLaunchPass();
    // The launch pass has seen the manifest but leaves this file alone because of its `n` flag, so
    // the full check below still has work to do.
    EXPECT_EQ(ReadFile(Local(QStringLiteral("a.dat"))), QByteArray("old"));
    surface.calls.clear();
    RunFullCheck();
    EXPECT_EQ(ReadFile(Local(QStringLiteral("a.dat"))), QByteArray("new"));
    // b.dat does not show, since the launch pass has already put it in place.
    EXPECT_EQ(surface.callsStartingWith(QStringLiteral("status:")),
              QStringList({"status:", "status:a.dat ...", "status:All the files have been updated"}));
    EXPECT_TRUE(state.FullCheckList->isEmpty());

    // a second check finds everything in place and downloads nothing
    const qsizetype requests = server.requests().size();
    RunFullCheck();
    // The count covers all requests, so the manifest is not fetched again either.
    EXPECT_EQ(server.requests().size(), requests);
    EXPECT_EQ(surface.status, QStringLiteral("All the files have been updated"));
}

TEST_F(PassTest, FullCheckWithoutAManifestOnlyClearsTheStatus) {
    RunFullCheck();
    // No launch pass has run, so there is no manifest to work from: no worker starts and the
    // buttons are not touched.
    EXPECT_EQ(surface.calls, QStringList({"status:"}));
    EXPECT_FALSE(state.FirstPass);
}

struct HostsCase {
    const char* name;
    const char* misc; // the manifest's [misc] section, without its header
    bool modifies;
};

class FullCheckHosts : public PassTest, public ::testing::WithParamInterface<HostsCase> {};

TEST_P(FullCheckHosts, RunsTheHostsStepUnlessModifyHostIsZero) {
    WriteManifest({}, QStringLiteral("[misc]\n") + QString::fromLatin1(GetParam().misc));
    // Brings the manifest into the application folder, where the full check reads it. The hook is
    // set afterwards, so just the full check's calls are counted.
    RunLaunchPass();
    int modifications = 0;
    updater->ModifyHosts = [&] {
        ++modifications;
        // The hosts step runs on the window's thread, and the updater has to report itself busy
        // for as long as it lasts.
        EXPECT_TRUE(updater->BusyOnWindowThread());
    };
    RunFullCheck();
    EXPECT_EQ(modifications, GetParam().modifies ? 1 : 0);
}

// The value is trimmed and compared as text with "0". "00" would be zero as a number but counts as
// different, and so does an empty value; a missing key acts like "0".
INSTANTIATE_TEST_SUITE_P(Cases, FullCheckHosts,
                         ::testing::Values(HostsCase{"Missing", "", false},
                                           HostsCase{"Zero", "ModifyHost=0\n", false},
                                           HostsCase{"ZeroWithBlanks", "ModifyHost =  0 \n", false},
                                           HostsCase{"One", "ModifyHost=1\n", true},
                                           HostsCase{"Empty", "ModifyHost=\n", true},
                                           HostsCase{"Double", "ModifyHost=00\n", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// An entry that cannot be brought up to date shows in the final status; a failed download moves on
// to the next entry, an error stops the pass there.
struct FailingEntryCase {
    const char* name;
    // Takes the fixture as an argument because the case table is built before any test, and so
    // before there is a server folder to publish into.
    std::function<QString(PassTest&)> publish; // returns the failing entry, named "bad.dat"
    bool passGoesOn;
};

class FailingEntry : public PassTest, public ::testing::WithParamInterface<FailingEntryCase> {};

TEST_P(FailingEntry, NamesTheFirstFailureInTheStatus) {
    // The failing entry stands between two good ones: the first shows that earlier work is kept,
    // and the last shows whether the pass went on.
    WriteManifest({Publish(QStringLiteral("first.dat"), "1", u'n'), GetParam().publish(*this),
                   Publish(QStringLiteral("last.dat"), "3", u'n')});
    RunLaunchPass();
    RunFullCheck();
    EXPECT_EQ(ReadFile(Local(QStringLiteral("first.dat"))), QByteArray("1"));
    EXPECT_EQ(Exists(Local(QStringLiteral("last.dat"))), GetParam().passGoesOn);
    EXPECT_EQ(surface.status, QStringLiteral("ERROR: bad.dat could not be updated"));
    EXPECT_EQ(surface.calls.mid(surface.calls.size() - 6, 5), FinishPassCalls);
    // The list is emptied even when the pass stopped before its last entry, so the next check does
    // not start with leftovers.
    EXPECT_TRUE(state.FullCheckList->isEmpty());
}

// The split is by how the failure arises. A missing archive, wrong content or a missing item
// counts as a failed update and the pass moves on; an entry that cannot be parsed or a file that
// is no archive raises an error and ends it.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailingEntry,
    ::testing::Values(
        FailingEntryCase{"SizeNotANumber", [](PassTest&) { return QStringLiteral("bad.dat|1|abc|n"); },
                         false},
        FailingEntryCase{"TooFewFields", [](PassTest&) { return QStringLiteral("bad.dat|1|n"); }, false},
        FailingEntryCase{"ArchiveMissing", [](PassTest&) { return QStringLiteral("bad.dat|1|1|n"); }, true},
        FailingEntryCase{"WrongContent",
                         [](PassTest& t) {
                             return t.Publish(QStringLiteral("bad.dat"), "good", u'n',
                                              QByteArray("tampered"));
                         },
                         true},
        FailingEntryCase{"ItemWithAnotherName",
                         [](PassTest& t) {
                             WriteArchive(t.served.file(QStringLiteral("bad.dat.7z")),
                                          {{QStringLiteral("other.dat"), "x"}});
                             // The CRC and size fit the packed "x", so the item's name is the one
                             // thing that is wrong.
                             return QStringLiteral("bad.dat|%1|1|n").arg(Crc("x"));
                         },
                         true},
        FailingEntryCase{"NotAnArchive",
                         [](PassTest& t) {
                             WriteFile(t.served.file(QStringLiteral("bad.dat.7z")), "<html>oops</html>");
                             return QStringLiteral("bad.dat|1|1|n");
                         },
                         false}),
    [](const auto& info) { return std::string(info.param.name); });

// The next entries' files are hashed ahead while one is in hand; an unpack that rewrites a later
// entry's file (an archive with a second item) must not leave that entry judged by its old content.
TEST_F(PassTest, AFileRewrittenByAnEarlierEntryIsJudgedByItsNewContent) {
    WriteFile(Local(QStringLiteral("a.dat")), "old a");
    WriteFile(Local(QStringLiteral("b.dat")), "old b");
    QStringList entries;
    // These go behind a.dat and b.dat, which are inserted at the front below, so the final order
    // is a.dat, b.dat, same0.dat and so on.
    for (int i = 0; i < 12; ++i) { // up-to-date files after them are hashed ahead as well
        const QString name = QStringLiteral("same%1.dat").arg(i);
        WriteFile(Local(name), name.toUtf8());
        entries.append(Publish(name, name.toUtf8(), u'n'));
    }
    WriteArchive(served.file(QStringLiteral("a.dat.7z")),
                 {{QStringLiteral("a.dat"), "new a"}, {QStringLiteral("b.dat"), "new b"}});
    entries.insert(0, QStringLiteral("a.dat|%1|5|n").arg(Crc("new a")));
    entries.insert(1, Publish(QStringLiteral("b.dat"), "new b", u'n'));
    // Written after the loop, which had made this file current. It shows that hashing ahead still
    // finds an outdated file further down the list.
    WriteFile(Local(QStringLiteral("same5.dat")), "changed"); // a later entry that does need its archive
    WriteManifest(entries);
    RunLaunchPass();
    RunFullCheck();
    // b.dat has an archive of its own on the server but must not request it: a.dat's archive has
    // already written "new b", and a hash of "old b" taken earlier would have led to a download.
    EXPECT_EQ(ArchiveRequests(), QStringList({"/a.dat.7z", "/same5.dat.7z"}));
    EXPECT_EQ(ReadFile(Local(QStringLiteral("b.dat"))), QByteArray("new b"));
    EXPECT_EQ(ReadFile(Local(QStringLiteral("same5.dat"))), QByteArray("same5.dat"));
    EXPECT_EQ(surface.status, QStringLiteral("All the files have been updated"));
}

TEST_F(PassTest, AClickWhileAPassRunsDoesNothing) {
    WriteManifest(
        {Publish(QStringLiteral("a.dat"), Noise(30000), u'c'), Publish(QStringLiteral("b.dat"), "b", u'n')},
        QStringLiteral("[misc]\nModifyHost=1\n"));
    (*state.SettingsList)[1] = server.url(QStringLiteral("drip/25600/"));
    int modifications = 0;
    updater->ModifyHosts = [&] { ++modifications; };
    int clicks = 0;
    // Called while the manifest is still being fetched, so each call is a click in the middle of
    // GetUpdates.
    surface.OnProcessEvents = [&] {
        ++clicks;
        updater->ImgBtn2Click(); // during the manifest download on the window's thread
    };
    // Returns once the worker has been started, not when it is done, so the checks below run
    // alongside it.
    updater->GetUpdates();
    surface.OnProcessEvents = nullptr;
    // Without this, the test would pass even if the hook had not been called and no click had been
    // tried.
    EXPECT_GT(clicks, 0);
    EXPECT_TRUE(updater->WorkerRunning());
    EXPECT_TRUE(state.FullCheckList->isEmpty());
    updater->ImgBtn2Click(); // while the worker runs
    EXPECT_TRUE(state.FullCheckList->isEmpty());
    ASSERT_TRUE(WaitUntil([&] { return !updater->PassRunning(); }));
    // The manifest sets ModifyHost=1, so a click that had started a full check would have been
    // counted here.
    EXPECT_EQ(modifications, 0);
    EXPECT_EQ(surface.status, QString()) << "the launch pass's text, not a full check's";
    EXPECT_EQ(surface.callsStartingWith(QStringLiteral("play:0")).size(), 1) << "one worker only";
    EXPECT_TRUE(Exists(Local(QStringLiteral("a.dat"))));
}

TEST_F(PassTest, ClosingDuringTheManifestDownloadEndsThePassThere) {
    // a manifest long enough to arrive in several pieces
    WriteManifest({Publish(QStringLiteral("a.dat"), "a", u'c')},
                  QStringLiteral(";%1\n").arg(QString(8000, u'x')));
    (*state.SettingsList)[1] = server.url(QStringLiteral("drip/25600/"));
    QSignalSpy unwound(updater.get(), &Updater::WindowThreadWorkEnded);
    bool busyWhenClosing = false;
    surface.OnProcessEvents = [&] {
        // Waits until a gauge has moved, so part of the manifest has arrived. The StopRequest test
        // keeps later calls from stopping a second time.
        if (!state.StopRequest && surface.pos[0] > 0) {
            busyWhenClosing = updater->BusyOnWindowThread();
            updater->StopAndWait();
            // StopAndWait runs here inside GetUpdates, which is still on the stack. The signal
            // must wait until that call has unwound, so nobody takes the updater for finished too
            // early.
            EXPECT_EQ(unwound.count(), 0);
        }
    };
    updater->GetUpdates();
    EXPECT_TRUE(busyWhenClosing);
    EXPECT_EQ(unwound.count(), 1);
    EXPECT_FALSE(updater->BusyOnWindowThread());
    EXPECT_FALSE(updater->WorkerRunning());
    EXPECT_FALSE(updater->PassRunning());
    // The stop comes before the manifest is used: no entry is queued, no status is shown and the
    // play button does not appear.
    EXPECT_TRUE(state.StartupList->isEmpty());
    EXPECT_TRUE(surface.callsStartingWith(QStringLiteral("status:")).isEmpty());
    EXPECT_FALSE(surface.playVisible);
    EXPECT_TRUE(ArchiveRequests().isEmpty());
    // nothing starts once the window is closing
    updater->ImgBtn2Click();
    EXPECT_FALSE(updater->PassRunning());
}

struct CloseCase {
    const char* name;
    const char* prefix; // where the archives come from
};

class ClosingDuringAWorkerDownload : public PassTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(ClosingDuringAWorkerDownload, StopsPromptlyAndKeepsTheTemporaryFile) {
    WriteManifest({Publish(QStringLiteral("big.dat"), Noise(200000), u'c'),
                   Publish(QStringLiteral("next.dat"), "n", u'c')});
    (*state.SettingsList)[1] = server.url(QString::fromLatin1(GetParam().prefix));
    updater->GetUpdates();
    // The temporary file shows that the worker is in the middle of the download. Stopping earlier
    // could end the pass before the transfer had begun.
    ASSERT_TRUE(WaitUntil([&] { return Exists(Local(QStringLiteral("big.dat.utmp"))); }));
    QElapsedTimer timer;
    timer.start();
    updater->StopAndWait();
    // In the stalled case no more data may come, so the worker has to notice the stop without
    // waiting for the next piece.
    EXPECT_LT(timer.elapsed(), 2000);
    EXPECT_FALSE(updater->WorkerRunning());
    EXPECT_TRUE(Exists(Local(QStringLiteral("big.dat.utmp"))));
    EXPECT_FALSE(Exists(Local(QStringLiteral("big.dat"))));
    EXPECT_FALSE(Exists(Local(QStringLiteral("next.dat"))));
    EXPECT_TRUE(state.StartupList->isEmpty());
    // A stopped pass still goes through the usual ending, and its status is empty rather than an
    // error for the file that was cut off.
    EXPECT_EQ(surface.calls.mid(surface.calls.size() - 6), FinishPassCalls + QStringList{"status:"});
}

INSTANTIATE_TEST_SUITE_P(Cases, ClosingDuringAWorkerDownload,
                         ::testing::Values(CloseCase{"SlowTransfer", "drip/25600/"},
                                           CloseCase{"Stall", "a/stall/"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PassTest, ATemporaryFileFromAnEarlierRunIsUnpackedWhenItsArchiveIsGone) {
    // A complete archive under the temporary name, while the server has none for this entry. The
    // failed download must not destroy it: it is unpacked, checked against the CRC and the size of
    // 4, and then removed.
    WriteArchive(Local(QStringLiteral("a.dat.utmp")), {{QStringLiteral("a.dat"), "kept"}});
    WriteManifest({QStringLiteral("a.dat|%1|4|c").arg(Crc("kept"))});
    RunLaunchPass();
    EXPECT_EQ(ReadFile(Local(QStringLiteral("a.dat"))), QByteArray("kept"));
    EXPECT_FALSE(Exists(Local(QStringLiteral("a.dat.utmp"))));
}

} // namespace
