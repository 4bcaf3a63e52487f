#include "update/download.h"
#include "util/errors.h"
#include "tests/support/http_server.h"
#include "tests/support/recording_surface.h"
#include "tests/support/testutil.h"
#include "update/window_thread.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include "tests/support/qt_print.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace orvane;
using namespace orvane::test;

namespace {

QByteArray Pattern(int size) {
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i)
        data[i] = char('a' + (i * 7 + i / 13) % 26);
    return data;
}

class DownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFile(served.file(QStringLiteral("small.bin")), Pattern(5000));
        WriteFile(served.file(QStringLiteral("empty.bin")), QByteArray());
        WriteFile(served.file(QStringLiteral("exact.bin")), Pattern(1024));
        WriteFile(served.file(QStringLiteral("big.bin")), Pattern(200000));
        WriteFile(served.file(QStringLiteral("sub/nested.bin")), Pattern(3000));
        WriteFile(served.file(QStringLiteral("with blank é.bin")), Pattern(10));
    }

    bool Download(const QString& url, const QString& destination) {
        DirectFileGauge gauge(surface);
        DownloadContext context{stop, gauge, QStringLiteral("orvane-test")};
        return DownloadFile(url, destination, context);
    }

    TempDir served;
    TempDir local;
    TestHttpServer server{served.path()};
    RecordingSurface surface;
    std::atomic<bool> stop{false};
};

// What becomes of the destination, which holds "old" before the call.
enum class Left { Body, Old, Absent };

struct OutcomeCase {
    const char* name;
    const char* path; // on the test server; "-" for an address nobody listens on
    bool result;
    Left left;
    const char* expectedFile; // served file whose content the destination holds when Left::Body
};

class DownloadOutcome : public DownloadTest, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(DownloadOutcome, ResultAndDestination) {
    const OutcomeCase& c = GetParam();
    const QString destination = local.file(QStringLiteral("out.bin"));
    WriteFile(destination, "old");
    const QString url = QString::fromUtf8(c.path) == u"-" ? UnreachableUrl(QStringLiteral("x"))
                                                          : server.url(QString::fromUtf8(c.path));
    EXPECT_EQ(Download(url, destination), c.result);
    switch (c.left) {
    case Left::Body:
        EXPECT_EQ(ReadFile(destination), ReadFile(served.file(QString::fromUtf8(c.expectedFile))));
        break;
    case Left::Old:
        EXPECT_EQ(ReadFile(destination), QByteArray("old"));
        break;
    case Left::Absent:
        EXPECT_FALSE(Exists(destination));
        break;
    }
    EXPECT_EQ(surface.pos[0], 0) << "the file gauge ends at 0";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadOutcome,
    ::testing::Values(OutcomeCase{"File", "small.bin", true, Left::Body, "small.bin"},
                      OutcomeCase{"FileInFolder", "sub/nested.bin", true, Left::Body, "sub/nested.bin"},
                      OutcomeCase{"BlankAndAccentInName", "with blank \u00e9.bin", true, Left::Body,
                                  "with blank \u00e9.bin"},
                      OutcomeCase{"EmptyBody", "empty.bin", true, Left::Body, "empty.bin"},
                      OutcomeCase{"Exactly1024", "exact.bin", true, Left::Body, "exact.bin"},
                      OutcomeCase{"Redirect", "redirect/%2Fbig.bin", true, Left::Body, "big.bin"},
                      OutcomeCase{"NotFoundPage", "missing.bin", false, Left::Old, ""},
                      OutcomeCase{"ServerError", "status/500/", false, Left::Old, ""},
                      OutcomeCase{"RedirectLoop", "loop/", false, Left::Old, ""},
                      OutcomeCase{"RedirectToFileUrl", "redirect/file%3A%2F%2F%2Fetc%2Fhostname", false,
                                  Left::Old, ""},
                      OutcomeCase{"Unreachable", "-", false, Left::Old, ""},
                      OutcomeCase{"DroppedHalfWay", "cut/body/big.bin", false, Left::Absent, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DownloadTest, MovesTheGaugeOncePerKilobyteAndClampsIt) {
    surface.SetGaugeMax(Gauge::File, 3000);
    surface.calls.clear();
    ASSERT_TRUE(Download(server.url(QStringLiteral("small.bin")), local.file(QStringLiteral("a"))));
    // 5000 bytes: four full chunks and one of 904, held at the maximum, then back to 0
    EXPECT_EQ(surface.calls, QStringList({"pos:file:1024", "pos:file:2048", "pos:file:3000", "pos:file:3000",
                                          "pos:file:3000", "pos:file:0"}));
    EXPECT_GE(surface.processEventsCount, 5);
}

TEST_F(DownloadTest, SendsTheUserAgentAndNoOtherHeader) {
    const QString destination = local.file(QStringLiteral("headers.txt"));
    ASSERT_TRUE(Download(server.url(QStringLiteral("headers/")), destination));
    QStringList names;
    for (const QByteArray& line : ReadFile(destination).split('\n')) {
        if (!line.isEmpty())
            names.append(QString::fromUtf8(line.left(line.indexOf(':'))).toLower());
    }
    names.sort();
    EXPECT_EQ(names, QStringList({"accept", "host", "user-agent"}));
    EXPECT_EQ(server.userAgents().value(0), QStringLiteral("orvane-test"));
}

TEST_F(DownloadTest, DefaultUserAgentIsTheExecutableName) {
    EXPECT_EQ(DownloadContext::DefaultUserAgent(), QStringLiteral("update_net_tests"));
}

TEST_F(DownloadTest, SecondDownloadOfTheSameUrlIsFetchedAgain) {
    const QString url = server.url(QStringLiteral("exact.bin"));
    ASSERT_TRUE(Download(url, local.file(QStringLiteral("1"))));
    WriteFile(served.file(QStringLiteral("exact.bin")), "changed");
    ASSERT_TRUE(Download(url, local.file(QStringLiteral("2"))));
    EXPECT_EQ(ReadFile(local.file(QStringLiteral("2"))), QByteArray("changed"));
}

TEST_F(DownloadTest, StopKeepsWhatArrived) {
    const QString destination = local.file(QStringLiteral("partial"));
    surface.OnProcessEvents = [&] {
        if (surface.pos[0] >= 2048)
            stop = true;
    };
    surface.SetGaugeMax(Gauge::File, 1 << 30);
    EXPECT_FALSE(Download(server.url(QStringLiteral("drip/25600/big.bin")), destination));
    ASSERT_TRUE(Exists(destination));
    const QByteArray partial = ReadFile(destination);
    EXPECT_GE(partial.size(), 2048);
    EXPECT_LT(partial.size(), 200000);
    EXPECT_EQ(partial, Pattern(200000).left(partial.size()));
}

TEST_F(DownloadTest, StopEndsAStalledTransferPromptly) {
    std::thread closer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stop = true;
    });
    QElapsedTimer timer;
    timer.start();
    const bool result =
        Download(server.url(QStringLiteral("stall/big.bin")), local.file(QStringLiteral("s")));
    const qint64 elapsed = timer.elapsed();
    closer.join();
    EXPECT_FALSE(result);
    EXPECT_LT(elapsed, 2000);
    // on the window's thread, events keep being handled while nothing arrives
    EXPECT_GE(surface.processEventsCount, 3);
}

TEST_F(DownloadTest, UnwritableDestinationRaisesWithTheReason) {
    const QString destination = local.file(QStringLiteral("no/such/folder/file"));
    try {
        Download(server.url(QStringLiteral("small.bin")), destination);
        FAIL() << "no error raised";
    } catch (const IoError& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("No such file or directory"))) << error.what();
    }
}

TEST_F(DownloadTest, FromAWorkerTheGaugeChangesReachTheWindowThreadInOrder) {
    WindowThread window;
    surface.SetGaugeMax(Gauge::File, 1 << 30);
    surface.calls.clear();
    std::atomic<bool> done{false};
    bool result = false;
    std::thread worker([&] {
        HandedOverFileGauge gauge(window, surface);
        DownloadContext context{stop, gauge, QStringLiteral("orvane-test")};
        result =
            DownloadFile(server.url(QStringLiteral("big.bin")), local.file(QStringLiteral("w")), context);
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    QCoreApplication::processEvents();
    EXPECT_TRUE(result);
    EXPECT_EQ(surface.offThreadCalls, 0);
    EXPECT_EQ(surface.processEventsCount, 0) << "a worker does not process the window's events";
    ASSERT_FALSE(surface.calls.isEmpty());
    EXPECT_EQ(surface.calls.last(), QStringLiteral("pos:file:0"));
    qint64 previous = 0;
    for (const QString& call : surface.calls.mid(0, surface.calls.size() - 1)) {
        const qint64 position = call.section(u':', 2).toLongLong();
        EXPECT_GT(position, previous) << call.toStdString();
        previous = position;
    }
    EXPECT_EQ(previous, 200000);
}

} // namespace
