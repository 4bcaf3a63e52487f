#include "tests/support/child_process.h"
#include "tests/support/test_data.h"
#include "tests/support/testutil.h"
#include "update/net/transfer_parallelism.h"
#include "update/net/transfers.h"

#include <QFile>

#include <gtest/gtest.h>

#include "tests/support/qt_print.h"

#include <atomic>
#include <chrono>
#include <vector>

using namespace orvane;
using namespace orvane::test;
using namespace std::chrono_literals;

namespace {

// One transfer's times: its wait for the first byte and its body's.
struct Times {
    TransferParallelism::Duration waited;
    TransferParallelism::Duration receiving;
};

struct ParallelismCase {
    const char* name;
    int ceiling;
    bool fixed;
    std::vector<Times> transfers;
    int expected;
};

class TransferParallelismRule : public ::testing::TestWithParam<ParallelismCase> {};

TEST_P(TransferParallelismRule, GrowsWhileLatencyDominatesUpToTheCeiling) {
    const ParallelismCase& c = GetParam();
    TransferParallelism parallelism(c.ceiling, c.fixed);
    for (const Times& times : c.transfers)
        parallelism.finished(times.waited, times.receiving);
    EXPECT_EQ(parallelism.limit(), c.expected);
    EXPECT_LE(parallelism.limit(), parallelism.ceiling());
}

const Times Late{20ms, 1ms};  // a small file behind a distant server
const Times Bulk{1ms, 200ms}; // a large file on a fast line
const Times Even{5ms, 5ms};

INSTANTIATE_TEST_SUITE_P(
    Cases, TransferParallelismRule,
    ::testing::Values(ParallelismCase{"StartsAtAFew", 16, false, {}, TransferParallelism::Start},
                      ParallelismCase{"StartsAtALowerCeiling", 2, false, {}, 2},
                      ParallelismCase{"OneStaysOne", 1, false, {Late, Late, Late}, 1},
                      ParallelismCase{"CeilingBelowOneIsOne", 0, false, {Late}, 1},
                      ParallelismCase{"OneMorePerLateTransfer", 16, false, {Late, Late, Late}, 7},
                      ParallelismCase{"NeverAboveTheCeiling", 6, false, {Late, Late, Late, Late, Late}, 6},
                      ParallelismCase{"BodiesThatTakeLongerLeaveIt", 16, false, {Bulk, Bulk, Even}, 4},
                      ParallelismCase{"MixedCountsOnlyTheLate", 16, false, {Bulk, Late, Bulk, Late}, 6},
                      ParallelismCase{"FixedStartsAtTheCeiling", 8, true, {}, 8},
                      ParallelismCase{"FixedNeverGrows", 12, true, {Late, Late}, 12}),
    [](const auto& info) { return std::string(info.param.name); });

// Files from a loopback server that answers each request late, or sends each body slowly, counting the
// connections open at once.
struct ServerCase {
    const char* name;
    int ceiling;
    int delayMs;        // before each answer
    int bytesPerSecond; // of each body; 0: at once
    int files;
    int size;
    int expectedPeak;
};

class LateServerTest : public ::testing::TestWithParam<ServerCase> {};

TEST_P(LateServerTest, ConnectionsGrowWhileWaitsDominateAndNeverPassTheCeiling) {
    const ServerCase& c = GetParam();
    TempDir served;
    TempDir local;
    TempDir logs;
    for (int i = 0; i < c.files; ++i)
        WriteFile(served.file(QStringLiteral("s%1.bin").arg(i)), Noise(c.size, quint32(i + 1)));
    const QString peakFile = logs.file(QStringLiteral("peak"));
    ServerProcess server(
        QStringLiteral(ORVANE_TESTS_DIR "/support/late_http_server.py"),
        {served.path(), QString::number(c.delayMs), peakFile, QString::number(c.bytesPerSecond)});
    const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(server.port());

    std::vector<TransferRequest> requests;
    for (int i = 0; i < c.files; ++i) {
        const QString destination = local.file(QStringLiteral("s%1.bin.utmp").arg(i));
        requests.push_back(
            {QStringLiteral("s%1.bin").arg(i), [destination] { return destination; }, 1 << 20, c.size});
    }
    TransferSettings settings;
    settings.maxConnections = c.ceiling;
    const std::atomic<bool> stop{false};
    {
        TransferQueue queue(std::move(requests), MirrorList({base}), settings, QStringLiteral("orvane-test"),
                            stop, {});
        for (int i = 0; i < c.files; ++i) {
            const TransferOutcome outcome = queue.take(std::size_t(i));
            ASSERT_TRUE(outcome.complete()) << outcome.cause.toStdString();
            EXPECT_EQ(ReadFile(outcome.destination), ReadFile(served.file(QStringLiteral("s%1.bin").arg(i))));
        }
    }
    EXPECT_EQ(ReadFile(peakFile).trimmed().toInt(), c.expectedPeak);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LateServerTest,
    ::testing::Values(
        // small files 30 ms away: as many as the ceiling allows, below and above the number to start with
        ServerCase{"LateCeilingOne", 1, 30, 0, 24, 2000, 1},
        ServerCase{"LateCeilingThree", 3, 30, 0, 48, 2000, 3},
        ServerCase{"LateCeilingSeven", 7, 30, 0, 48, 2000, 7},
        // bodies of a quarter of a second at once: more at once would only share the line
        ServerCase{"SlowBodies", 8, 0, 400000, 12, 100000, TransferParallelism::Start}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
