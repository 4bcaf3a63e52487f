#include "tests/support/child_process.h"
#include "tests/support/http_server.h"
#include "tests/support/test_data.h"
#include "tests/support/testutil.h"
#include "update/net/resume_record.h"
#include "update/net/retry_policy.h"
#include "update/net/transfers.h"
#include "util/errors.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <gtest/gtest.h>

#include "tests/support/qt_print.h"

#include <atomic>
#include <curl/curl.h>

#include <thread>

using namespace orvane;
using namespace orvane::test;

namespace {

constexpr qsizetype FileSize = 20000;

class TransfersTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 12; ++i)
            WriteFile(served.file(QStringLiteral("f%1.bin").arg(i)), Noise(FileSize, quint32(i + 1)));
        settings.retry.firstDelayMs = 10;
    }

    QString Local(int i) const { return local.file(QStringLiteral("f%1.bin.utmp").arg(i)); }

    TransferRequest Request(const QString& path, const QString& destination, qint64 maxBytes = 1 << 20) {
        return {path, [destination] { return destination; }, maxBytes, FileSize};
    }

    // Fetches `paths` (each to Local(i)) from `bases` and returns how each ended.
    std::vector<TransferOutcome> Fetch(const QStringList& paths, const QStringList& bases) {
        std::vector<TransferRequest> requests;
        for (qsizetype i = 0; i < paths.size(); ++i)
            requests.push_back(Request(paths[i], Local(int(i))));
        TransferQueue queue(std::move(requests), MirrorList(bases), settings, QStringLiteral("orvane-test"),
                            stop, [this](qint64 bytes) { received += bytes; });
        std::vector<TransferOutcome> outcomes;
        for (qsizetype i = 0; i < paths.size(); ++i)
            outcomes.push_back(queue.take(std::size_t(i)));
        return outcomes;
    }

    TransferOutcome FetchOne(const QString& path, const QStringList& bases) {
        return Fetch({path}, bases)[0];
    }

    QStringList Bases() const { return {server.url()}; }
    QByteArray Published(int i) const { return ReadFile(served.file(QStringLiteral("f%1.bin").arg(i))); }

    TempDir served;
    TempDir local;
    TestHttpServer server{served.path()};
    TransferSettings settings;
    std::atomic<bool> stop{false};
    std::atomic<qint64> received{0};
};

TEST_F(TransfersTest, FetchesEveryFileOfAListOnce) {
    QStringList paths;
    for (int i = 0; i < 12; ++i)
        paths << QStringLiteral("f%1.bin").arg(i);
    const std::vector<TransferOutcome> outcomes = Fetch(paths, Bases());
    for (int i = 0; i < 12; ++i) {
        ASSERT_TRUE(outcomes[std::size_t(i)].complete()) << outcomes[std::size_t(i)].cause.toStdString();
        EXPECT_EQ(outcomes[std::size_t(i)].destination, Local(i));
        EXPECT_EQ(ReadFile(Local(i)), Published(i));
        ASSERT_EQ(outcomes[std::size_t(i)].attempts.size(), 1u);
        EXPECT_EQ(outcomes[std::size_t(i)].attempts[0].httpStatus, 200);
    }
    EXPECT_EQ(server.requests().size(), 12);
    EXPECT_EQ(received.load(), 12 * FileSize);
    EXPECT_EQ(server.bytesSent(), 12 * FileSize);
}

// A body cut three times is continued where it broke each time: the server sends each byte once.
TEST_F(TransfersTest, ABodyCutThreeTimesIsContinuedWhereItBroke) {
    const TransferOutcome outcome = FetchOne(QStringLiteral("cutat/3000,9000,17000/f0.bin"), Bases());
    ASSERT_TRUE(outcome.complete()) << outcome.cause.toStdString();
    EXPECT_EQ(ReadFile(Local(0)), Published(0));
    EXPECT_EQ(server.ranges(), QStringList({"", "bytes=3000-", "bytes=9000-", "bytes=17000-"}));
    EXPECT_EQ(server.bytesSent(), FileSize);
    EXPECT_EQ(outcome.attempts.size(), 4u);
}

// What a run left (the part and its record) is continued by the next run, which asks only for the rest.
TEST_F(TransfersTest, APartLeftByAnEarlierRunIsContinued) {
    settings.retry.attempts = 1;
    const QString path = QStringLiteral("cutat/8000/f0.bin");
    ASSERT_FALSE(FetchOne(path, Bases()).complete());
    EXPECT_EQ(QFileInfo(Local(0)).size(), 8000);
    const std::optional<ResumeRecord> record = ResumeRecord::load(ResumeRecordPath(Local(0)));
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->size, FileSize);
    EXPECT_EQ(record->url, server.url(path));

    const TransferOutcome outcome = FetchOne(path, Bases());
    ASSERT_TRUE(outcome.complete()) << outcome.cause.toStdString();
    EXPECT_EQ(ReadFile(Local(0)), Published(0));
    EXPECT_EQ(server.ranges(), QStringList({"", "bytes=8000-"}));
    EXPECT_EQ(server.bytesSent(), FileSize);
}

// A part is continued only from the address it came from: a record naming another starts over.
TEST_F(TransfersTest, ARecordFromAnotherAddressStartsOver) {
    settings.retry.attempts = 1;
    ASSERT_FALSE(FetchOne(QStringLiteral("cutat/8000/f0.bin"), Bases()).complete());
    settings.retry.attempts = 5;
    const TransferOutcome outcome = FetchOne(QStringLiteral("f0.bin"), Bases());
    ASSERT_TRUE(outcome.complete()) << outcome.cause.toStdString();
    EXPECT_EQ(ReadFile(Local(0)), Published(0));
    EXPECT_EQ(server.ranges(), QStringList({"", ""}));
}

// The file changed on the server since the part was fetched: If-Range makes the server send it whole.
TEST_F(TransfersTest, AChangedFileIsFetchedWholeAgain) {
    settings.retry.attempts = 1;
    const QString path = QStringLiteral("cutat/8000/f0.bin");
    ASSERT_FALSE(FetchOne(path, Bases()).complete());
    ResumeRecord record = *ResumeRecord::load(ResumeRecordPath(Local(0)));
    record.validator = QStringLiteral("\"another-version\"");
    record.save(ResumeRecordPath(Local(0)));

    settings.retry.attempts = 5;
    const TransferOutcome outcome = FetchOne(path, Bases());
    ASSERT_TRUE(outcome.complete()) << outcome.cause.toStdString();
    EXPECT_EQ(ReadFile(Local(0)), Published(0));
    EXPECT_EQ(server.ranges(), QStringList({"", "bytes=8000-", "bytes=8000-"}))
        << "asked for the rest, got the whole new file (cut again at 8000), then its rest";
    EXPECT_EQ(server.bytesSent(), 8000 + FileSize);
}

// A part that is already whole: the server answers 416 and the file is taken as it is.
TEST_F(TransfersTest, APartThatIsAlreadyWholeIsNotSentAgain) {
    settings.retry.attempts = 1;
    ASSERT_TRUE(FetchOne(QStringLiteral("f0.bin"), Bases()).complete());
    ASSERT_TRUE(Exists(ResumeRecordPath(Local(0))));
    const TransferOutcome outcome = FetchOne(QStringLiteral("f0.bin"), Bases());
    ASSERT_TRUE(outcome.complete()) << outcome.cause.toStdString();
    EXPECT_EQ(ReadFile(Local(0)), Published(0));
    EXPECT_EQ(server.ranges(), QStringList({"", QStringLiteral("bytes=%1-").arg(FileSize)}));
    EXPECT_EQ(outcome.attempts[0].httpStatus, 416);
    EXPECT_EQ(server.bytesSent(), FileSize);
}

// A planted or damaged record is outside input: it never makes a part continue.
TEST_F(TransfersTest, ARecordThatDoesNotParseStartsOver) {
    WriteFile(Local(0), Published(0).left(5000));
    WriteFile(ResumeRecordPath(Local(0)),
              "orvane-resume 1\nurl=" + server.url(QStringLiteral("f0.bin")).toUtf8() +
                  "\nsize=20000\n"); // no validator line
    const TransferOutcome outcome = FetchOne(QStringLiteral("f0.bin"), Bases());
    ASSERT_TRUE(outcome.complete());
    EXPECT_EQ(ReadFile(Local(0)), Published(0));
    EXPECT_EQ(server.ranges(), QStringList({""}));
}

// Without validators (a server that names none) a broken body cannot be continued: nothing of it stays.
TEST_F(TransfersTest, ABrokenBodyWithoutValidatorsLeavesNothing) {
    settings.retry.attempts = 2;
    const TransferOutcome outcome = FetchOne(QStringLiteral("cut/body/f0.bin"), Bases());
    // the server's cut answers name no ETag or Last-Modified
    EXPECT_EQ(outcome.state, TransferOutcome::State::Failed);
    EXPECT_TRUE(outcome.cause.contains(QStringLiteral("broke off"))) << outcome.cause.toStdString();
    EXPECT_EQ(server.requests().size(), 2);
    EXPECT_FALSE(Exists(Local(0)));
    EXPECT_FALSE(Exists(ResumeRecordPath(Local(0))));
}

// Which answers are tried again, and how often.
struct RetryCase {
    const char* name;
    const char* path;
    bool complete;
    int requests;
};

class Retries : public TransfersTest, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(Retries, AsManyRequestsAsTheAnswerDeserves) {
    const TransferOutcome outcome = FetchOne(QString::fromLatin1(GetParam().path), Bases());
    EXPECT_EQ(outcome.complete(), GetParam().complete) << outcome.cause.toStdString();
    EXPECT_EQ(server.requests().size(), GetParam().requests);
    EXPECT_EQ(qsizetype(outcome.attempts.size()), GetParam().requests);
    if (GetParam().complete)
        EXPECT_EQ(ReadFile(Local(0)), Published(0));
    else
        EXPECT_FALSE(Exists(Local(0)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Retries,
    ::testing::Values(RetryCase{"ServiceUnavailableTwice", "flaky/2:503/f0.bin", true, 3},
                      RetryCase{"TooManyRequestsWithRetryAfter", "flaky/1:429:1/f0.bin", true, 2},
                      RetryCase{"RequestTimeout", "flaky/1:408/f0.bin", true, 2},
                      RetryCase{"ClosedWithoutAnswer", "cut/accept/f0.bin", false, 5},
                      RetryCase{"ServerErrorEveryTime", "status/500/f0.bin", false, 3},
                      RetryCase{"NotFound", "status/404/f0.bin", false, 1},
                      RetryCase{"Forbidden", "status/403/f0.bin", false, 1},
                      RetryCase{"Gone", "status/410/f0.bin", false, 1},
                      RetryCase{"LongerThanItsBound", "long/2000000/f0.bin", false, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A stop request ends a wait for the next attempt at once, however long the server asked to wait.
TEST_F(TransfersTest, AStopEndsAWaitForTheNextAttempt) {
    std::vector<TransferRequest> requests;
    requests.push_back(Request(QStringLiteral("flaky/5:503:60/f0.bin"), Local(0)));
    TransferQueue queue(std::move(requests), MirrorList(Bases()), settings, QStringLiteral("orvane-test"),
                        stop, {});
    ASSERT_TRUE(WaitUntil([&] { return server.requests().size() == 1; }));
    std::thread stopper([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stop = true;
    });
    const TransferOutcome outcome = queue.take(0);
    stopper.join();
    EXPECT_EQ(outcome.state, TransferOutcome::State::Stopped);
    EXPECT_EQ(server.requests().size(), 1) << "no second attempt after the stop";
}

// A stopped transfer keeps its part, which the next run continues.
TEST_F(TransfersTest, AStoppedTransferIsContinuedByTheNextRun) {
    const QString path = QStringLiteral("slow/40000/f0.bin");
    {
        std::vector<TransferRequest> requests;
        requests.push_back(Request(path, Local(0)));
        TransferQueue queue(std::move(requests), MirrorList(Bases()), settings, QStringLiteral("orvane-test"),
                            stop, [this](qint64 bytes) { received += bytes; });
        ASSERT_TRUE(WaitUntil([&] { return received.load() >= 4000; }));
        stop = true;
        EXPECT_EQ(queue.take(0).state, TransferOutcome::State::Stopped);
    }
    const qint64 kept = QFileInfo(Local(0)).size();
    ASSERT_GT(kept, 0);
    ASSERT_LT(kept, FileSize);
    stop = false;
    const TransferOutcome outcome = FetchOne(path, Bases());
    ASSERT_TRUE(outcome.complete()) << outcome.cause.toStdString();
    EXPECT_EQ(ReadFile(Local(0)), Published(0));
    EXPECT_EQ(server.ranges().value(1), QStringLiteral("bytes=%1-").arg(kept));
}

// A dead mirror is asked once, then rests while the next one serves the rest of the list.
TEST_F(TransfersTest, ADeadMirrorRestsWhileTheNextOneServes) {
    settings.maxConnections = 1;
    const std::vector<TransferOutcome> outcomes =
        Fetch({QStringLiteral("f0.bin"), QStringLiteral("f1.bin"), QStringLiteral("f2.bin")},
              {UnreachableUrl(), server.url()});
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(outcomes[std::size_t(i)].complete());
        EXPECT_EQ(outcomes[std::size_t(i)].mirror, 1);
        EXPECT_EQ(ReadFile(Local(i)), Published(i));
    }
    EXPECT_EQ(outcomes[0].attempts.size(), 2u);
    EXPECT_EQ(outcomes[1].attempts.size(), 1u);
    EXPECT_EQ(server.requests().size(), 3);
}

// A mirror that does not have the file passes it to the next one at once.
TEST_F(TransfersTest, AMirrorWithoutTheFilePassesItOn) {
    TempDir empty;
    const TestHttpServer bare(empty.path());
    const TransferOutcome outcome = FetchOne(QStringLiteral("f0.bin"), {bare.url(), server.url()});
    ASSERT_TRUE(outcome.complete());
    EXPECT_EQ(outcome.mirror, 1);
    ASSERT_EQ(outcome.attempts.size(), 2u);
    EXPECT_EQ(outcome.attempts[0].httpStatus, 404);
    EXPECT_EQ(ReadFile(Local(0)), Published(0));
}

// again(): what a mirror sent did not match; the next one is asked, and none is asked twice.
TEST_F(TransfersTest, AgainAsksAnotherMirrorUntilNoneIsLeft) {
    TempDir other;
    WriteFile(other.file(QStringLiteral("f0.bin")), "stale");
    const TestHttpServer stale(other.path());
    std::vector<TransferRequest> requests;
    requests.push_back(Request(QStringLiteral("f0.bin"), Local(0)));
    TransferQueue queue(std::move(requests), MirrorList({stale.url(), server.url()}), settings,
                        QStringLiteral("orvane-test"), stop, {});
    TransferOutcome outcome = queue.take(0);
    ASSERT_TRUE(outcome.complete());
    EXPECT_EQ(outcome.mirror, 0);
    EXPECT_EQ(ReadFile(Local(0)), QByteArray("stale"));
    ASSERT_TRUE(queue.again(0, outcome.mirror));
    outcome = queue.take(0);
    ASSERT_TRUE(outcome.complete());
    EXPECT_EQ(outcome.mirror, 1);
    EXPECT_EQ(ReadFile(Local(0)), Published(0));
    EXPECT_FALSE(queue.again(0, outcome.mirror));
}

// A link planted where the download goes is replaced, never written through.
TEST_F(TransfersTest, ALinkAtTheDestinationIsNotFollowed) {
    TempDir outside;
    const QString victim = outside.file(QStringLiteral("victim"));
    WriteFile(victim, "keep");
    if (!MakeSymbolicLink(victim, Local(0)) || !MakeSymbolicLink(victim, ResumeRecordPath(Local(0))))
        GTEST_SKIP() << NoSymbolicLinks;
    const TransferOutcome outcome = FetchOne(QStringLiteral("f0.bin"), Bases());
    ASSERT_TRUE(outcome.complete());
    EXPECT_EQ(ReadFile(victim), QByteArray("keep"));
    EXPECT_FALSE(QFileInfo(Local(0)).isSymLink());
    EXPECT_EQ(ReadFile(Local(0)), Published(0));
}

// Each piece of body goes to the data hook with its offset: a part continued starts past 0.
TEST_F(TransfersTest, TheDataHookSeesEveryByteAtItsOffset) {
    QByteArray seen;
    std::vector<TransferRequest> requests;
    requests.push_back(Request(QStringLiteral("cutat/5000/f0.bin"), Local(0)));
    requests[0].chunk = [&seen](qint64 offset, const char* data, qsizetype length) {
        seen.truncate(qsizetype(offset));
        seen.append(data, length);
    };
    TransferQueue queue(std::move(requests), MirrorList(Bases()), settings, QStringLiteral("orvane-test"),
                        stop, {});
    ASSERT_TRUE(queue.take(0).complete());
    EXPECT_EQ(seen, Published(0));
}

// Real servers: nginx continues a part (206), says when it is whole already (416) and sends the whole
// file when the version changed; Python's file server ignores ranges, so a part starts over.
struct RealServerCase {
    const char* name;
    const char* script;
    qint64 keep;           // bytes of the first fetch left in the file
    const char* validator; // "" leaves the record as written
    const char* status;    // of the second request, as the server answered it
    qint64 sent;           // bytes the second answer carried
};

class RealServer : public TransfersTest, public ::testing::WithParamInterface<RealServerCase> {};

TEST_P(RealServer, ContinuesOrStartsOverAsTheServerAllows) {
    const RealServerCase& c = GetParam();
    TempDir work;
    const bool nginx = QString::fromLatin1(c.script).startsWith(u'n');
#ifdef Q_OS_WIN
    if (nginx)
        GTEST_SKIP() << "nginx is not among the servers the host broker starts for the Windows tests";
#endif
    const QStringList arguments =
        nginx ? QStringList{served.path(), work.path()} : QStringList{served.path()};
    const ServerProcess real(QStringLiteral(ORVANE_TESTS_DIR "/support/") + QString::fromLatin1(c.script),
                             arguments);
    const QStringList bases{QStringLiteral("http://127.0.0.1:%1/").arg(real.port())};
    settings.retry.attempts = 1;
    ASSERT_TRUE(FetchOne(QStringLiteral("f0.bin"), bases).complete());
    ASSERT_TRUE(QFile::resize(Local(0), c.keep));
    ResumeRecord record = *ResumeRecord::load(ResumeRecordPath(Local(0)));
    if (*c.validator)
        record.validator = QString::fromLatin1(c.validator);
    record.save(ResumeRecordPath(Local(0)));

    const TransferOutcome outcome = FetchOne(QStringLiteral("f0.bin"), bases);
    ASSERT_TRUE(outcome.complete()) << outcome.cause.toStdString();
    EXPECT_EQ(ReadFile(Local(0)), Published(0));
    ASSERT_EQ(outcome.attempts.size(), 1u);
    EXPECT_EQ(outcome.attempts[0].httpStatus, QByteArray(c.status).toLong());
    EXPECT_EQ(outcome.attempts[0].bytes, c.sent);
    if (nginx) {
        // nginx writes its line once the answer went out, a moment after the client may have it all
        const auto lines = [&work] {
            return ReadFile(work.file(QStringLiteral("access.log"))).trimmed().split('\n');
        };
        WaitUntil([&] { return lines().size() >= 2; }, 5000);
        ASSERT_EQ(lines().size(), 2);
        const QList<QByteArray> fields = lines()[1].split('\t');
        ASSERT_EQ(fields.size(), 4);
        EXPECT_EQ(fields.mid(0, 3),
                  QList<QByteArray>({"/f0.bin", c.status, "bytes=" + QByteArray::number(c.keep) + "-"}));
        if (outcome.attempts[0].httpStatus != 416) { // its small error page is not the file's
            EXPECT_EQ(fields[3].toLongLong(), c.sent);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RealServer,
    ::testing::Values(
        RealServerCase{"NginxContinues", "nginx_server.py", 8000, "", "206", FileSize - 8000},
        RealServerCase{"NginxWholeAlready", "nginx_server.py", FileSize, "", "416", 0},
        RealServerCase{"NginxOtherVersion", "nginx_server.py", 8000, "\"changed\"", "200", FileSize},
        RealServerCase{"PythonIgnoresRanges", "plain_http_server.py", 8000, "", "200", FileSize}),
    [](const auto& info) { return std::string(info.param.name); });

// One file through a queue of one request, as the manifest is fetched: what lands at the destination,
// which held a stale file before, and the cause when nothing does.
struct SingleCase {
    const char* name;
    const char* path;   // on the test server; "-" for an address nobody listens on
    qint64 maxBytes;    // -1 for no bound
    const char* served; // the file the destination then holds, or nullptr when the request fails
    const char* cause;  // part of the failure's cause
};

class SingleRequest : public TransfersTest, public ::testing::WithParamInterface<SingleCase> {
protected:
    void SetUp() override {
        TransfersTest::SetUp();
        WriteFile(served.file(QStringLiteral("sub/nested.bin")), Noise(3000, 21));
        WriteFile(served.file(QStringLiteral("with blank \u00e9.bin")), Noise(10, 22));
        WriteFile(served.file(QStringLiteral("empty.bin")), QByteArray());
        WriteFile(served.file(QStringLiteral("exact.bin")), Noise(1024, 23));
        WriteFile(served.file(QStringLiteral("big.bin")), Noise(200000, 24));
    }
};

TEST_P(SingleRequest, BringsTheBodyOrNothing) {
    const SingleCase& c = GetParam();
    WriteFile(Local(0), "stale");
    const bool unreachable = QString::fromUtf8(c.path) == u"-";
    std::vector<TransferRequest> requests;
    requests.push_back(
        Request(unreachable ? QStringLiteral("f0.bin") : QString::fromUtf8(c.path), Local(0), c.maxBytes));
    TransferQueue queue(std::move(requests), MirrorList({unreachable ? UnreachableUrl() : server.url()}),
                        settings, QStringLiteral("orvane-test"), stop, {});
    const TransferOutcome outcome = queue.take(0);
    if (c.served) {
        ASSERT_TRUE(outcome.complete()) << outcome.cause.toStdString();
        EXPECT_EQ(ReadFile(Local(0)), ReadFile(served.file(QString::fromUtf8(c.served))));
    } else {
        EXPECT_EQ(outcome.state, TransferOutcome::State::Failed);
        EXPECT_TRUE(outcome.cause.contains(QString::fromUtf8(c.cause))) << outcome.cause.toStdString();
        EXPECT_FALSE(Exists(Local(0))) << "neither the stale file nor a part of the answer stays";
        EXPECT_FALSE(Exists(ResumeRecordPath(Local(0))));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SingleRequest,
    ::testing::Values(SingleCase{"FileInFolder", "sub/nested.bin", -1, "sub/nested.bin", ""},
                      SingleCase{"BlankAndAccentInName", "with blank \u00e9.bin", -1, "with blank \u00e9.bin",
                                 ""},
                      SingleCase{"EmptyBody", "empty.bin", -1, "empty.bin", ""},
                      SingleCase{"Exactly1024", "exact.bin", -1, "exact.bin", ""},
                      SingleCase{"Redirect", "redirect/%2Fbig.bin", -1, "big.bin", ""},
                      SingleCase{"AtTheBound", "big.bin", 200000, "big.bin", ""},
                      SingleCase{"PastTheBound", "big.bin", 199999, nullptr, "longer than"},
                      SingleCase{"RedirectLoop", "loop/", -1, nullptr, "redirects without end"},
                      SingleCase{"RedirectToFileUrl", "redirect/file%3A%2F%2F%2Fetc%2Fhostname", -1, nullptr,
                                 "does not follow"},
                      SingleCase{"Unreachable", "-", -1, nullptr, "connection refused"}),
    [](const auto& info) { return std::string(info.param.name); });

// The body is reported as it is written, in pieces of at most a kilobyte.
TEST_F(TransfersTest, TheBodyIsReportedInKilobytePieces) {
    WriteFile(served.file(QStringLiteral("small.bin")), Noise(5000, 31));
    std::vector<qint64> pieces; // written on the transfer thread, read once take() has returned
    std::vector<TransferRequest> requests;
    requests.push_back(Request(QStringLiteral("small.bin"), Local(0)));
    TransferQueue queue(std::move(requests), MirrorList(Bases()), settings, QStringLiteral("orvane-test"),
                        stop, [&pieces](qint64 bytes) { pieces.push_back(bytes); });
    ASSERT_TRUE(queue.take(0).complete());
    EXPECT_EQ(pieces, std::vector<qint64>({1024, 1024, 1024, 1024, 904}));
}

// The request names the launcher and carries nothing else a server could single a player out by.
TEST_F(TransfersTest, SendsTheUserAgentAndNoOtherHeader) {
    ASSERT_TRUE(FetchOne(QStringLiteral("headers/"), Bases()).complete());
    QStringList names;
    for (const QByteArray& line : ReadFile(Local(0)).split('\n')) {
        if (!line.isEmpty())
            names.append(QString::fromUtf8(line.left(line.indexOf(':'))).toLower());
    }
    names.sort();
    EXPECT_EQ(names, QStringList({"accept", "host", "user-agent"}));
    EXPECT_EQ(server.userAgents().value(0), QStringLiteral("orvane-test"));
}

// Nothing is kept between queues: the same address fetched again brings what the server has now.
TEST_F(TransfersTest, TheSameAddressFetchedAgainBringsTheNewFile) {
    ASSERT_TRUE(FetchOne(QStringLiteral("f0.bin"), Bases()).complete());
    WriteFile(served.file(QStringLiteral("f0.bin")), "changed");
    std::vector<TransferRequest> requests;
    requests.push_back(Request(QStringLiteral("f0.bin"), Local(1)));
    TransferQueue queue(std::move(requests), MirrorList(Bases()), settings, QStringLiteral("orvane-test"),
                        stop, {});
    ASSERT_TRUE(queue.take(0).complete());
    EXPECT_EQ(ReadFile(Local(1)), QByteArray("changed"));
    EXPECT_EQ(server.requests().size(), 2);
}

// A stop ends a transfer whose server answered and went quiet at once, queue and thread included.
TEST_F(TransfersTest, AStopEndsAStalledTransferPromptly) {
    QElapsedTimer timer;
    timer.start();
    TransferOutcome outcome;
    {
        std::vector<TransferRequest> requests;
        requests.push_back(Request(QStringLiteral("stall/f0.bin"), Local(0)));
        TransferQueue queue(std::move(requests), MirrorList(Bases()), settings, QStringLiteral("orvane-test"),
                            stop, [this](qint64 bytes) { received += bytes; });
        ASSERT_TRUE(WaitUntil([&] { return received.load() > 0; }));
        stop = true;
        outcome = queue.take(0);
    }
    EXPECT_LT(timer.elapsed(), 2000) << "a stop must not wait for a silent server";
    EXPECT_EQ(outcome.state, TransferOutcome::State::Stopped);
    EXPECT_EQ(received.load(), 16);
    EXPECT_FALSE(Exists(Local(0))) << "an answer without validators cannot be continued";
}

// A file that cannot be written fails the request with the system's reason, not a network cause.
TEST_F(TransfersTest, AnUnwritableDestinationFailsWithTheReason) {
    std::vector<TransferRequest> requests;
    requests.push_back(
        Request(QStringLiteral("f0.bin"), local.file(QStringLiteral("no/such/folder/f0.bin"))));
    TransferQueue queue(std::move(requests), MirrorList(Bases()), settings, QStringLiteral("orvane-test"),
                        stop, {});
    const TransferOutcome failed = queue.take(0);
    EXPECT_EQ(failed.state, TransferOutcome::State::Failed);
    ASSERT_TRUE(failed.error);
    try {
        std::rethrow_exception(failed.error);
    } catch (const IoError& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("No such file or directory"))) << error.what();
    } catch (...) {
        FAIL() << "not an IoError";
    }
}

// The resume record: what parses, and what is refused.
struct RecordCase {
    const char* name;
    const char* text;
    bool parses;
};

class RecordParsing : public ::testing::TestWithParam<RecordCase> {};

TEST_P(RecordParsing, ParsesOnlyExactRecords) {
    const std::optional<ResumeRecord> record = ResumeRecord::parse(QByteArray(GetParam().text));
    EXPECT_EQ(record.has_value(), GetParam().parses);
    if (record) {
        EXPECT_EQ(record->text(), QByteArray(GetParam().text)) << "written back as read";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordParsing,
    ::testing::Values(
        RecordCase{"Whole", "orvane-resume 1\nurl=http://h/a.7z\nsize=10\nvalidator=\"x\"\n", true},
        RecordCase{"LastModified",
                   "orvane-resume 1\nurl=https://h/a.7z\nsize=0\nvalidator=Wed, 16 Dec 2026 10:00:00 GMT\n",
                   true},
        RecordCase{"NoFinalLineBreak", "orvane-resume 1\nurl=http://h/a.7z\nsize=10\nvalidator=\"x\"", false},
        RecordCase{"OtherVersion", "orvane-resume 2\nurl=http://h/a.7z\nsize=10\nvalidator=\"x\"\n", false},
        RecordCase{"FieldsSwapped", "orvane-resume 1\nsize=10\nurl=http://h/a.7z\nvalidator=\"x\"\n", false},
        RecordCase{"NegativeSize", "orvane-resume 1\nurl=http://h/a.7z\nsize=-1\nvalidator=\"x\"\n", false},
        RecordCase{"LeadingZero", "orvane-resume 1\nurl=http://h/a.7z\nsize=010\nvalidator=\"x\"\n", false},
        RecordCase{"HugeSize",
                   "orvane-resume 1\nurl=http://h/a.7z\nsize=9999999999999999999\nvalidator=\"x\"\n", false},
        RecordCase{"FileAddress", "orvane-resume 1\nurl=file:///etc/passwd\nsize=10\nvalidator=\"x\"\n",
                   false},
        RecordCase{"EmptyValidator", "orvane-resume 1\nurl=http://h/a.7z\nsize=10\nvalidator=\n", false},
        RecordCase{"ControlCharacter", "orvane-resume 1\nurl=http://h/a\r.7z\nsize=10\nvalidator=\"x\"\n",
                   false},
        RecordCase{"ExtraLine", "orvane-resume 1\nurl=http://h/a.7z\nsize=10\nvalidator=\"x\"\nmore=1\n",
                   false},
        RecordCase{"Empty", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ResumeRecordFile, ALongerFileIsNotRead) {
    TempDir dir;
    const ResumeRecord record{QStringLiteral("http://h/a.7z"), 10, QStringLiteral("\"x\"")};
    record.save(dir.file(QStringLiteral("a.resume.utmp")));
    EXPECT_TRUE(ResumeRecord::load(dir.file(QStringLiteral("a.resume.utmp"))).has_value());
    WriteFile(dir.file(QStringLiteral("b.resume.utmp")),
              record.text() + QByteArray(ResumeRecord::MaxBytes, ' '));
    EXPECT_FALSE(ResumeRecord::load(dir.file(QStringLiteral("b.resume.utmp"))).has_value());
    EXPECT_EQ(ResumeRecordPath(QStringLiteral("/g/a.dat.utmp")), QStringLiteral("/g/a.dat.resume.utmp"));
}

// Which failures are tried again and how long the waits are.
TEST(RetryPolicy, ClassifiesFailures) {
    struct Case {
        int curl;
        long status;
        FailureAction action;
    };
    for (const Case& c : {Case{CURLE_COULDNT_CONNECT, 0, FailureAction::Retry},
                          Case{CURLE_OPERATION_TIMEDOUT, 0, FailureAction::Retry},
                          Case{CURLE_PARTIAL_FILE, 200, FailureAction::Retry},
                          Case{CURLE_HTTP_RETURNED_ERROR, 408, FailureAction::Retry},
                          Case{CURLE_HTTP_RETURNED_ERROR, 429, FailureAction::Retry},
                          Case{CURLE_HTTP_RETURNED_ERROR, 503, FailureAction::Retry},
                          Case{CURLE_HTTP_RETURNED_ERROR, 403, FailureAction::NextMirror},
                          Case{CURLE_HTTP_RETURNED_ERROR, 404, FailureAction::NextMirror},
                          Case{CURLE_HTTP_RETURNED_ERROR, 410, FailureAction::NextMirror},
                          Case{CURLE_UNSUPPORTED_PROTOCOL, 302, FailureAction::NextMirror},
                          Case{CURLE_PEER_FAILED_VERIFICATION, 0, FailureAction::NextMirror}})
        EXPECT_EQ(ClassifyFailure(c.curl, c.status), c.action) << c.curl << " " << c.status;
}

TEST(RetryPolicy, WaitsGrowWithJitterAndRetryAfterIsBounded) {
    const RetryPolicy policy;
    EXPECT_EQ(BackoffMs(policy, 2, 0.5), 1000);
    EXPECT_EQ(BackoffMs(policy, 3, 0.5), 2000);
    EXPECT_EQ(BackoffMs(policy, 5, 0.5), 8000);
    EXPECT_EQ(BackoffMs(policy, 2, 0.0), 750);
    EXPECT_EQ(BackoffMs(policy, 2, 1.0), 1250);
    EXPECT_EQ(BackoffMs(policy, 40, 1.0), 60000);

    const QDateTime now(QDate(2026, 12, 16), QTime(10, 0, 0), QTimeZone::utc());
    EXPECT_EQ(ParseRetryAfter("3", now, 60000), 3000);
    EXPECT_EQ(ParseRetryAfter(" 120 ", now, 60000), 60000);
    EXPECT_EQ(ParseRetryAfter("99999999999999", now, 60000), 60000);
    EXPECT_EQ(ParseRetryAfter("Wed, 16 Dec 2026 10:00:05 GMT", now, 60000), 5000);
    EXPECT_EQ(ParseRetryAfter("Wed, 16 Dec 2026 09:00:00 GMT", now, 60000), 0);
    EXPECT_EQ(ParseRetryAfter("soon", now, 60000), std::nullopt);
    EXPECT_EQ(ParseRetryAfter("-3", now, 60000), std::nullopt);
    EXPECT_EQ(ParseRetryAfter("", now, 60000), std::nullopt);
}

// The bound on a transfer's average speed since its first byte, made small so that each case ends in a
// few seconds: a server under it is given up on as a passing fault, the others finish.
struct AverageCase {
    const char* name;
    const char* path;
    qint64 minAverage;        // bytes per second; 0 turns the bound off
    int afterMs;              // judged only once the first byte is this old
    qint64 maxBytesPerSecond; // the player's speed limit, 0 for none
    const char* cause;        // part of the failure's cause; nullptr when the file arrives
};

class AverageSpeed : public TransfersTest, public ::testing::WithParamInterface<AverageCase> {
protected:
    void SetUp() override {
        TransfersTest::SetUp();
        WriteFile(served.file(QStringLiteral("small.bin")), Noise(4000, 31));
    }
};

TEST_P(AverageSpeed, GivesUpOnlyOnAServerSlowerThanTheBound) {
    const AverageCase& c = GetParam();
    settings.minAverageBytesPerSecond = c.minAverage;
    settings.averageAfterMs = c.afterMs;
    settings.maxBytesPerSecond = c.maxBytesPerSecond;
    settings.retry.attempts = 2;
    const TransferOutcome outcome = FetchOne(QString::fromUtf8(c.path), Bases());
    if (c.cause == nullptr) {
        ASSERT_TRUE(outcome.complete()) << outcome.cause.toStdString();
        EXPECT_EQ(ReadFile(Local(0)), ReadFile(served.file(QFileInfo(QString::fromUtf8(c.path)).fileName())));
        return;
    }
    EXPECT_EQ(outcome.state, TransferOutcome::State::Failed);
    EXPECT_TRUE(outcome.cause.contains(QString::fromUtf8(c.cause))) << outcome.cause.toStdString();
    EXPECT_TRUE(outcome.cause.startsWith(QStringLiteral("127.0.0.1 sent "))) << outcome.cause.toStdString();
    EXPECT_EQ(outcome.attempts.size(), 2u) << "a passing fault: tried again";
    EXPECT_LT(outcome.attempts[0].bytes, FileSize) << "ended before the whole file";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AverageSpeed,
    ::testing::Values(
        AverageCase{"DripBelowTheBound", "drip/1100/f0.bin", 4096, 1000, 0, "slower than 4 KB/s"},
        AverageCase{"AboveTheBound", "slow/8000/f0.bin", 4096, 300, 0, nullptr},
        AverageCase{"BoundOff", "drip/2000/small.bin", 0, 300, 0, nullptr},
        AverageCase{"NotJudgedBeforeItsTime", "drip/2000/small.bin", 4096, 30000, 0, nullptr},
        // the player's limit of 8 KiB/s (4 KiB/s for each of two transfers) lowers the bound to 2 KiB/s
        AverageCase{"UnderASpeedLimit", "slow/6000/f1.bin", 16384, 300, 8192, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// A queue past its end of time fails what is still open, with the cause, whatever the server does.
TEST_F(TransfersTest, AQueuePastItsEndFailsWhatIsOpen) {
    settings.minAverageBytesPerSecond = 0;
    settings.endsBy = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    const std::vector<TransferOutcome> outcomes =
        Fetch({QStringLiteral("f0.bin"), QStringLiteral("drip/1100/f1.bin")}, Bases());
    ASSERT_TRUE(outcomes[0].complete()) << outcomes[0].cause.toStdString();
    EXPECT_EQ(outcomes[1].state, TransferOutcome::State::Failed);
    EXPECT_EQ(outcomes[1].cause, QStringLiteral("the download did not end in time"));
}

} // namespace
