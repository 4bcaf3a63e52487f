#include "update/manifest/manifest.h"
#include "update/pass/update_session.h"

#include "game/hosts.h"
#include "tests/support/archives.h"
#include "tests/support/pass_support.h"
#include "tests/support/test_data.h"
#include "tests/support/testutil.h"
#include "util/utf8_locale.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include "tests/support/qt_print.h"

#include <algorithm>
#include <clocale>
#include <functional>

using namespace orvane;
using namespace orvane::test;

namespace {

class SessionTest : public ::testing::Test, public PassFixture {};

TEST_F(SessionTest, LaunchPassBringsTheStartupEntriesUpToDate) {
    WriteFile(Local(QStringLiteral("same.dat")), "same");
    WriteFile(Local(QStringLiteral("changed.dat")), "old");
    WriteFile(Local(QStringLiteral("full.dat")), "left for a full check");
    WriteManifest({Publish(QStringLiteral("same.dat"), "same"),
                   Publish(QStringLiteral("missing.dat"), "fresh"),
                   Publish(QStringLiteral("changed.dat"), "new"),
                   Publish(QStringLiteral("system\\new\\deep.dat"), "deep"), QStringLiteral("zero.dat|0|0|c"),
                   Publish(QStringLiteral("full.dat"), "full", u'n')});
    const PassResult result = RunLaunchPass();

    EXPECT_TRUE(result.failures.isEmpty());
    EXPECT_TRUE(result.error.isEmpty());
    EXPECT_EQ(ReadFile(Local(QStringLiteral("same.dat"))), QByteArray("same"));
    EXPECT_EQ(ReadFile(Local(QStringLiteral("missing.dat"))), QByteArray("fresh"));
    EXPECT_EQ(ReadFile(Local(QStringLiteral("changed.dat"))), QByteArray("new"));
    EXPECT_EQ(ReadFile(Local(QStringLiteral("system/new/deep.dat"))), QByteArray("deep"));
    EXPECT_EQ(ReadFile(Local(QStringLiteral("full.dat"))), QByteArray("left for a full check"));
    EXPECT_FALSE(Exists(Local(QStringLiteral("zero.dat"))));
    QStringList archives = ArchiveRequests();
    archives.sort(); // fetched at once, they reach the server in any order
    EXPECT_EQ(archives, QStringList({"/changed.dat.7z", "/missing.dat.7z", "/system/new/deep.dat.7z"}));
    EXPECT_EQ(server.userAgents(), QStringList(4, QStringLiteral("orvane-test")));
    EXPECT_EQ(QDir(game.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList({"changed.dat", "full.dat", "missing.dat", "same.dat", "updates.lst"}))
        << "no temporary file is left";

    // the manifest step frees the buttons, the pass takes them and gives them back
    EXPECT_EQ(record.callsStartingWith(QStringLiteral("busy:")), QStringList({"busy:0", "busy:1", "busy:0"}));
    EXPECT_EQ(record.callsStartingWith(QStringLiteral("status:")),
              QStringList({"status:", "status:missing.dat ...", "status:changed.dat ...",
                           "status:deep.dat ...", "status:"}));
    // the total gauge runs over the files checked, then over the bytes the three that needed work
    // download and write (12 of each: their size fields stand for both), never back, and ends full
    const QStringList total = record.callsStartingWith(QStringLiteral("total:"));
    ASSERT_GE(total.size(), 6);
    EXPECT_EQ(total.mid(0, 4), QStringList({"total:1/5", "total:5/5", "total:0/12", "total:0/24"}));
    qint64 shown = 0;
    for (const QString& call : total.mid(3, total.size() - 4)) {
        const qint64 done = call.mid(6).section(u'/', 0, 0).toLongLong();
        EXPECT_TRUE(call.endsWith(QStringLiteral("/24")) && done >= shown) << call.toStdString();
        shown = done;
    }
    EXPECT_EQ(total.at(total.size() - 2), QStringLiteral("total:24/24"));
    EXPECT_EQ(total.last(), QStringLiteral("total:12/12")) << "full at the end";
    EXPECT_EQ(record.callsStartingWith(QStringLiteral("file:")).last(), QStringLiteral("file:1/1"));
    EXPECT_EQ(record.calls.last(), QStringLiteral("finished"));
}

struct UnavailableCase {
    const char* name;
    std::function<QString(PassFixture&)> updatesUrl;
    const char* cause; // in the detail line, in plain words
};

class ManifestUnavailable : public SessionTest, public ::testing::WithParamInterface<UnavailableCase> {};

// Only this run's download is trusted: a manifest left on disk (or planted) drives nothing.
TEST_P(ManifestUnavailable, ShowsTheErrorAndTrustsNoManifestOnDisk) {
    WriteFile(
        Local(QStringLiteral("updates.lst")),
        ManifestText({QStringLiteral("planted.dat|1|1|c"), QStringLiteral("other.dat|1|1|n")},
                     QStringLiteral("[self]\nIAM=orvane|1|1\n[misc]\nServer=10.9.9.9\nModifyHost=1\n")));
    WriteFile(config.hostsFile, "127.0.0.1 localhost\n");
    UseUpdatesUrl(GetParam().updatesUrl(*this));
    const PassResult launch = RunLaunchPass();
    EXPECT_TRUE(launch.error.isEmpty());
    EXPECT_EQ(record.status, QStringLiteral("ERROR: LST file not found"));
    EXPECT_TRUE(record.statusIsError);
    EXPECT_TRUE(record.detailIsError);
    EXPECT_TRUE(record.detail.contains(QString::fromUtf8(GetParam().cause))) << record.detail.toStdString();
    EXPECT_FALSE(record.busy);
    EXPECT_FALSE(record.selfUpdateShown);

    // a full check asks for the manifest again, and still finds none to trust
    const PassResult check = RunFullCheck();
    EXPECT_TRUE(check.failures.isEmpty());
    EXPECT_EQ(record.status, QStringLiteral("ERROR: LST file not found"));
    EXPECT_TRUE(ArchiveRequests().isEmpty());
    EXPECT_EQ(ReadFile(config.hostsFile), QByteArray("127.0.0.1 localhost\n"));
    EXPECT_FALSE(Exists(Local(QStringLiteral("orvane.New"))));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ManifestUnavailable,
    ::testing::Values(
        UnavailableCase{"NotFound", [](PassFixture& f) { return f.server.url(QStringLiteral("none/")); },
                        "HTTP 404: not on the server"},
        UnavailableCase{"ServerError",
                        [](PassFixture& f) { return f.server.url(QStringLiteral("status/503/")); },
                        "HTTP 503 from 127.0.0.1"},
        UnavailableCase{"Unreachable", [](PassFixture&) { return UnreachableUrl(); },
                        "connection refused by 127.0.0.1"},
        UnavailableCase{"UnknownHost", [](PassFixture&) { return QStringLiteral("http://updates.invalid/"); },
                        "cannot resolve the host updates.invalid"},
        UnavailableCase{"CutInTheBody",
                        [](PassFixture& f) {
                            f.WriteManifest({QStringLiteral("a.dat|1|1|c")});
                            return f.server.url(QStringLiteral("cut/body/"));
                        },
                        "broke off"},
        UnavailableCase{"TooLong",
                        [](PassFixture& f) {
                            // a manifest followed by ManifestMaxBytes of zeros: past the bound, never read
                            f.WriteManifest({QStringLiteral("a.dat|1|1|c")});
                            return f.server.url(QStringLiteral("long/%1/").arg(ManifestMaxBytes));
                        },
                        "longer than the file can be"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SessionTest, AManifestThatCannotBeStoredEndsThePassWithAnError) {
    WriteManifest({Publish(QStringLiteral("a.dat"), "a")});
    config.gameDir = game.file(QStringLiteral("no/such/folder/"));
    const PassResult result = RunLaunchPass();
    EXPECT_FALSE(result.error.isEmpty());
    EXPECT_TRUE(record.calls.contains(QStringLiteral("busy:0"))) << "PLAY and FULL CHECK come back";
    EXPECT_FALSE(record.busy);
    EXPECT_TRUE(ArchiveRequests().isEmpty());
}

TEST_F(SessionTest, FullCheckUpdatesItsEntriesAndSaysSo) {
    WriteFile(Local(QStringLiteral("a.dat")), "old");
    WriteManifest({Publish(QStringLiteral("a.dat"), "new", u'n'), Publish(QStringLiteral("b.dat"), "bee")});
    RunLaunchPass();
    EXPECT_EQ(ReadFile(Local(QStringLiteral("a.dat"))), QByteArray("old"));
    record.calls.clear();
    RunFullCheck();
    EXPECT_EQ(ReadFile(Local(QStringLiteral("a.dat"))), QByteArray("new"));
    EXPECT_EQ(record.callsStartingWith(QStringLiteral("status:")),
              QStringList({"status:", "status:a.dat ...", "status:All the files have been updated"}));

    // a second check uses the manifest fetched at start, finds everything in place and downloads nothing
    const qsizetype requests = server.requests().size();
    RunFullCheck();
    EXPECT_EQ(server.requests().size(), requests);
    EXPECT_EQ(record.status, QStringLiteral("All the files have been updated"));
}

struct HostsCase {
    const char* name;
    const char* misc; // the manifest's [misc] section, without its header
    bool modifies;
};

class FullCheckHosts : public SessionTest, public ::testing::WithParamInterface<HostsCase> {};

TEST_P(FullCheckHosts, RunsTheHostsStepUnlessModifyHostIsZero) {
    WriteManifest({Publish(QStringLiteral("a.dat"), "a", u'n')},
                  QStringLiteral("[misc]\nServer=10.0.0.5\n") + QString::fromLatin1(GetParam().misc));
    WriteFile(config.hostsFile, "127.0.0.1 localhost\n");
    RunLaunchPass();
    const PassResult result = RunFullCheck();
    EXPECT_TRUE(result.error.isEmpty());
    EXPECT_EQ(ReadFile(config.hostsFile).contains("10.0.0.5"), GetParam().modifies);
    EXPECT_TRUE(Exists(Local(QStringLiteral("a.dat"))));
}

INSTANTIATE_TEST_SUITE_P(Cases, FullCheckHosts,
                         ::testing::Values(HostsCase{"Missing", "", false},
                                           HostsCase{"Zero", "ModifyHost=0\n", false},
                                           HostsCase{"ZeroWithBlanks", "ModifyHost =  0 \n", false},
                                           HostsCase{"One", "ModifyHost=1\n", true},
                                           HostsCase{"Empty", "ModifyHost=\n", true},
                                           HostsCase{"Double", "ModifyHost=00\n", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SessionTest, AFullCheckAfterAFailedLaunchPassFetchesTheManifest) {
    UseUpdatesUrl(server.url(QStringLiteral("late/")));
    RunLaunchPass();
    ASSERT_EQ(record.status, QStringLiteral("ERROR: LST file not found"));
    // the server comes back
    QDir().mkpath(served.file(QStringLiteral("late")));
    WriteArchive(served.file(QStringLiteral("late/a.dat.7z")), {{QStringLiteral("a.dat"), "a"}});
    WriteFile(served.file(QStringLiteral("late/updates.lst")),
              ManifestText({QStringLiteral("a.dat|%1|1|n").arg(Crc("a"))}));
    const PassResult result = RunFullCheck();
    EXPECT_TRUE(result.failures.isEmpty());
    EXPECT_EQ(ReadFile(Local(QStringLiteral("a.dat"))), QByteArray("a"));
    EXPECT_EQ(record.status, QStringLiteral("All the files have been updated"));
    EXPECT_EQ(record.detail, QStringLiteral("Up to date"));
}

// A player without the right to change the hosts file still gets the game's files; the record of the
// pass gives the lines an administrator can add.
TEST_F(SessionTest, AHostsFileThatCannotBeWrittenLeavesTheFilesToBeUpdated) {
    WriteManifest({Publish(QStringLiteral("a.dat"), "a", u'n')},
                  QStringLiteral("[misc]\nServer=10.0.0.5\nModifyHost=1\n"));
    RunLaunchPass(); // no hosts file at config.hostsFile
    const PassResult result = RunFullCheck();
    EXPECT_TRUE(result.error.isEmpty());
    EXPECT_EQ(ReadFile(Local(QStringLiteral("a.dat"))), QByteArray("a"));
    ASSERT_EQ(result.notes.size(), 1);
    EXPECT_TRUE(result.notes[0].contains(QStringLiteral("10.0.0.5 ") + TestAuthHost()))
        << result.notes[0].toStdString();
    EXPECT_TRUE(record.detailIsError);
    EXPECT_EQ(record.status, QStringLiteral("All the files have been updated"));
}

// The detail line: progress while downloading, the end state, missing files after the launch pass.
TEST_F(SessionTest, TheDetailLineTellsProgressAndTheEndState) {
    WriteManifest({Publish(QStringLiteral("big.dat"), Noise(100000)),
                   Publish(QStringLiteral("later.dat"), "l", u'n'),
                   Publish(QStringLiteral("later2.dat"), "m", u'n')});
    UseUpdatesUrl(server.url(QStringLiteral("drip/40000/")));
    RunLaunchPass();
    const QStringList details = record.callsStartingWith(QStringLiteral("detail:"));
    EXPECT_TRUE(std::any_of(details.begin(), details.end(), [](const QString& line) {
        return line.contains(QStringLiteral(" of ")) && line.contains(QStringLiteral(" KB/s \u00b7 ")) &&
               line.endsWith(QStringLiteral(" left"));
    })) << details.join(u'\n').toStdString();
    EXPECT_EQ(record.detail, QStringLiteral("2 game files are missing: FULL CHECK downloads them"));
    RunFullCheck();
    EXPECT_EQ(record.detail, QStringLiteral("Up to date"));
    EXPECT_FALSE(record.detailIsError);
}

// An entry that cannot be brought up to date fails alone, with its reason; the pass goes on, the old
// file stays, and the status names the first failure.
struct FailingEntryCase {
    const char* name;
    std::function<QString(PassFixture&)> publish; // returns the failing entry, whose file is "bad.dat"
};

class FailingEntry : public SessionTest, public ::testing::WithParamInterface<FailingEntryCase> {};

TEST_P(FailingEntry, FailsAloneWithItsReason) {
    WriteFile(Local(QStringLiteral("bad.dat")), "old");
    WriteManifest({Publish(QStringLiteral("first.dat"), "1", u'n'), GetParam().publish(*this),
                   Publish(QStringLiteral("last.dat"), "3", u'n')});
    RunLaunchPass();
    const PassResult result = RunFullCheck();
    EXPECT_EQ(ReadFile(Local(QStringLiteral("first.dat"))), QByteArray("1"));
    EXPECT_EQ(ReadFile(Local(QStringLiteral("last.dat"))), QByteArray("3"));
    EXPECT_EQ(ReadFile(Local(QStringLiteral("bad.dat"))), QByteArray("old"));
    ASSERT_EQ(result.failures.size(), 1);
    EXPECT_FALSE(result.failures[0].reason.isEmpty());
    EXPECT_EQ(record.status, QStringLiteral("ERROR: %1 could not be updated").arg(result.failures[0].name));
    EXPECT_FALSE(record.busy);
    EXPECT_EQ(Leftovers({"bad.dat", "first.dat", "last.dat"}), QStringList()) << "no working file is left";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailingEntry,
    ::testing::Values(
        FailingEntryCase{"SizeNotANumber", [](PassFixture&) { return QStringLiteral("bad.dat|1|abc|n"); }},
        FailingEntryCase{"TooFewFields", [](PassFixture&) { return QStringLiteral("bad.dat|1|n"); }},
        FailingEntryCase{"ParentFolder", [](PassFixture&) { return QStringLiteral("..\\bad.dat|1|1|n"); }},
        FailingEntryCase{"ArchiveMissing", [](PassFixture&) { return QStringLiteral("bad.dat|1|1|n"); }},
        FailingEntryCase{"NotAnArchive",
                         [](PassFixture& f) {
                             WriteFile(f.served.file(QStringLiteral("bad.dat.7z")), "<html>oops</html>");
                             return QStringLiteral("bad.dat|1|1|n");
                         }},
        FailingEntryCase{"ArchiveLargerThanTheEntryAllows",
                         [](PassFixture& f) {
                             // the manifest says 4 bytes; 200 KB of archive is far past its bound
                             const QString entry =
                                 f.Publish(QStringLiteral("bad.dat"), "good", u'n', Noise(200000));
                             return entry;
                         }}),
    [](const auto& info) { return std::string(info.param.name); });

// A player whose environment says LC_ALL=C. Taken as it is, that locale makes the archive library hide
// every non-ASCII item name, so the pass refuses those entries; set up as the launcher's start does,
// the same files arrive.
TEST_F(SessionTest, CyrillicAndAccentedNamesArriveInAProgramStartedWithLcAllC) {
    const QList<std::pair<QString, QByteArray>> files = {
        {QStringLiteral(
             "\u0441\u0438\u0441\u0442\u0435\u043c\u0430\\\u0434\u0430\u043d\u043d\u044b\u0435.dat"),
         "cyrillic"},
        {QStringLiteral("\u00dcber\\caf\u00e9 cr\u00e8me.txt"), "accented"},
        {QStringLiteral("\u00c9t\u00e9.ini"), "capital"}};
    QStringList entries;
    for (const auto& [path, content] : files)
        entries << Publish(path, content); // before the locale changes: the test's writer converts names too
    WriteManifest(entries);
    const LocaleEnvironmentGuard environment({QStringLiteral("LC_ALL=C")});

#ifndef Q_OS_WIN
    // (on Windows the archive library converts names from UTF-16, which no locale changes)
    std::setlocale(LC_ALL, "");
    const PassResult refused = RunLaunchPass();
    ASSERT_EQ(refused.failures.size(), files.size()) << "the C locale no longer hides non-ASCII names";
    EXPECT_TRUE(refused.failures[0].reason.contains(QStringLiteral("name")))
        << refused.failures[0].reason.toStdString();
    CloseSession();
#endif

    SetLocaleWithUtf8Characters();
    const PassResult result = RunLaunchPass();
    EXPECT_TRUE(result.failures.isEmpty())
        << (result.failures.isEmpty() ? std::string() : result.failures[0].reason.toStdString());
    for (const auto& [path, content] : files)
        EXPECT_EQ(ReadFile(Local(QString(path).replace(u'\\', u'/'))), content) << path.toStdString();
}

// An archive packed with a filter the launcher does not read fails its entry alone, and the reason the
// pass reports names the filter.
TEST_F(SessionTest, AnArchiveWithAnUnreadableFilterFailsWithTheFiltersName) {
    TempDir source;
    WriteFile(source.file(QStringLiteral("game.dat")), "new");
    Make7zWithCommand(served.file(QStringLiteral("game.dat.7z")), source.path(), {QStringLiteral("game.dat")},
                      {QStringLiteral("-m0=LZMA2"), QStringLiteral("-mf=ARM64")});
    WriteFile(Local(QStringLiteral("game.dat")), "old");
    WriteManifest(
        {QStringLiteral("game.dat|%1|3|c").arg(Crc("new")), Publish(QStringLiteral("next.dat"), "next")});
    const PassResult result = RunLaunchPass();

    ASSERT_EQ(result.failures.size(), 1);
    EXPECT_EQ(result.failures[0].name, QStringLiteral("game.dat"));
    EXPECT_TRUE(result.failures[0].reason.endsWith(
        QStringLiteral(": uses the ARM64 filter, which this launcher cannot read; publish without it")))
        << result.failures[0].reason.toStdString();
    EXPECT_EQ(ReadFile(Local(QStringLiteral("game.dat"))), QByteArray("old"));
    EXPECT_EQ(ReadFile(Local(QStringLiteral("next.dat"))), QByteArray("next"));
    EXPECT_EQ(record.status, QStringLiteral("ERROR: game.dat could not be updated"));
}

TEST_F(SessionTest, AStartWhileAPassRunsDoesNothing) {
    WriteManifest(
        {Publish(QStringLiteral("a.dat"), Noise(30000)), Publish(QStringLiteral("b.dat"), "b", u'n')});
    UseUpdatesUrl(server.url(QStringLiteral("drip/25600/")));
    const int before = record.finished;
    session().startLaunchPass();
    EXPECT_TRUE(session().running());
    session().startFullCheck();
    session().startLaunchPass();
    ASSERT_TRUE(WaitUntil([&] { return record.finished > before; }));
    EXPECT_FALSE(session().running());
    EXPECT_EQ(record.finished, before + 1);
    EXPECT_EQ(record.result->kind, PassKind::Launch);
    EXPECT_EQ(record.status, QString()) << "the launch pass's text, not a full check's";
    EXPECT_TRUE(Exists(Local(QStringLiteral("a.dat"))));
    EXPECT_FALSE(Exists(Local(QStringLiteral("b.dat"))));
}

struct StopCase {
    const char* name;
    const char* prefix;  // where the update folder is served from
    const char* waitFor; // a file whose appearance says the pass reached the moment
};

class StopDuringAPass : public SessionTest, public ::testing::WithParamInterface<StopCase> {};

// The close sequence: stop, then wait. It must end promptly in every phase and report nothing more.
TEST_P(StopDuringAPass, EndsPromptlyAndReportsNothingMore) {
    WriteManifest(
        {Publish(QStringLiteral("big.dat"), Noise(200000)), Publish(QStringLiteral("next.dat"), "n")},
        QStringLiteral(";%1\n").arg(QString(8000, u'x'))); // a manifest that arrives in pieces
    UseUpdatesUrl(server.url(QString::fromLatin1(GetParam().prefix)));
    session().startLaunchPass();
    ASSERT_TRUE(WaitUntil([&] { return Exists(Local(QString::fromLatin1(GetParam().waitFor))); }));
    QElapsedTimer timer;
    timer.start();
    session().stop();
    session().wait();
    EXPECT_LT(timer.elapsed(), 2000) << "the close must not hang";
    const qsizetype calls = record.calls.size();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(record.calls.size(), calls) << record.calls.mid(calls).join(u' ').toStdString();
    EXPECT_EQ(record.finished, 0);
    EXPECT_FALSE(Exists(Local(QStringLiteral("big.dat"))));
    EXPECT_FALSE(Exists(Local(QStringLiteral("next.dat"))));
    session().startFullCheck();
    EXPECT_FALSE(session().running()) << "nothing starts once stopped";
}

INSTANTIATE_TEST_SUITE_P(Cases, StopDuringAPass,
                         ::testing::Values(StopCase{"ManifestDownload", "drip/25600/", "updates.lst.utmp"},
                                           StopCase{"SlowArchive", "drip/25600/", "big.dat.utmp"},
                                           StopCase{"StalledArchive", "a/stall/", "big.dat.utmp"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

// The transfer thread's multi interface failing is a failure with its cause, never taken for the
// window's stop: no entry is reported updated that was not, and no pass ends "Up to date".
struct MultiFault {
    const char* name;
    int performCallsBefore; // calls that succeed first; -1: perform never fails
    bool pollFails;
};

class MultiInterfaceFaults : public SessionTest {
protected:
    // armed once the manifest is in: from then on the chosen call fails
    void inject(const MultiFault& fault) {
        config.transfers.multi.perform = [armed = armed_, calls = std::make_shared<int>(0),
                                          fault](CURLM* multi, int* running) {
            if (armed->load() && fault.performCallsBefore >= 0 && (*calls)++ >= fault.performCallsBefore)
                return CURLM_OUT_OF_MEMORY;
            return curl_multi_perform(multi, running);
        };
        config.transfers.multi.poll = [armed = armed_, fault](CURLM* multi, int timeoutMs) {
            if (armed->load() && fault.pollFails)
                return CURLM_INTERNAL_ERROR;
            return curl_multi_poll(multi, nullptr, 0, timeoutMs, nullptr);
        };
    }
    std::shared_ptr<std::atomic<bool>> armed_ = std::make_shared<std::atomic<bool>>(false);
};

class MultiInterfaceFails : public MultiInterfaceFaults, public ::testing::WithParamInterface<MultiFault> {};

TEST_P(MultiInterfaceFails, TheFullChecksEntriesFailWithTheCause) {
    inject(GetParam());
    const QList<std::pair<QString, QByteArray>> files = {{QStringLiteral("a.dat"), Noise(1 << 20, 5)},
                                                         {QStringLiteral("b.dat"), "new b"}};
    WriteFile(Local(QStringLiteral("a.dat")), "old a");
    QStringList entries;
    for (const auto& [name, content] : files)
        entries << Publish(name, content, u'n');
    WriteManifest(entries);
    ASSERT_TRUE(RunLaunchPass().failures.isEmpty());
    armed_->store(true);

    const PassResult result = RunFullCheck();
    EXPECT_FALSE(result.stopped);
    // a fault in the middle may come after an archive arrived whole; every other entry fails, and says why
    if (GetParam().performCallsBefore <= 0) {
        EXPECT_EQ(result.failures.size(), 2);
    }
    for (const auto& [name, content] : files) {
        const auto failure = std::find_if(result.failures.begin(), result.failures.end(),
                                          [&](const FailedEntry& f) { return f.name == name; });
        if (failure == result.failures.end()) {
            EXPECT_EQ(ReadFile(Local(name)), content) << name.toStdString() << " is reported updated";
            continue;
        }
        EXPECT_TRUE(failure->reason.startsWith(QStringLiteral("The download failed: ")))
            << failure->reason.toStdString();
        EXPECT_TRUE(!Exists(Local(name)) || ReadFile(Local(name)) != content);
    }
    if (!result.failures.isEmpty()) {
        EXPECT_EQ(record.status,
                  QStringLiteral("ERROR: %1 could not be updated").arg(result.failures[0].name));
        EXPECT_TRUE(record.detailIsError);
    }
}

TEST_F(MultiInterfaceFaults, TheManifestIsReportedNotFetched) {
    inject({"PerformAtOnce", 0, false});
    armed_->store(true);
    WriteManifest({Publish(QStringLiteral("a.dat"), "new a")});
    const PassResult result = RunLaunchPass();
    EXPECT_TRUE(result.error.isEmpty());
    EXPECT_EQ(record.status, QStringLiteral("ERROR: LST file not found"));
    EXPECT_TRUE(record.detail.contains(QStringLiteral("The download failed: ")))
        << record.detail.toStdString();
    EXPECT_FALSE(Exists(Local(QStringLiteral("a.dat"))));
}

INSTANTIATE_TEST_SUITE_P(Faults, MultiInterfaceFails,
                         ::testing::Values(MultiFault{"PerformAtOnce", 0, false},
                                           MultiFault{"PerformMidTransfer", 3, false},
                                           MultiFault{"Poll", -1, true}),
                         [](const auto& info) { return std::string(info.param.name); });
