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

// Small files from a server that answers each request 30 ms late: the queue opens more connections than
// it starts with when its ceiling allows, and never more than the ceiling.
class LateServerTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        for (int i = 0; i < Files; ++i)
            WriteFile(served.file(QStringLiteral("s%1.bin").arg(i)), Noise(2000, quint32(i + 1)));
    }

    static constexpr int Files = 48;
    TempDir served;
    TempDir local;
    TempDir logs;
};

TEST_P(LateServerTest, ConnectionsGrowToTheCeilingAndNoFurther) {
    const int ceiling = GetParam();
    const QString peakFile = logs.file(QStringLiteral("peak"));
    ServerProcess server(QStringLiteral(ORVANE_TESTS_DIR "/support/late_http_server.py"),
                         {served.path(), QStringLiteral("30"), peakFile});
    const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(server.port());

    std::vector<TransferRequest> requests;
    for (int i = 0; i < Files; ++i) {
        const QString destination = local.file(QStringLiteral("s%1.bin.utmp").arg(i));
        requests.push_back(
            {QStringLiteral("s%1.bin").arg(i), [destination] { return destination; }, 1 << 20, 2000});
    }
    TransferSettings settings;
    settings.maxConnections = ceiling;
    const std::atomic<bool> stop{false};
    {
        TransferQueue queue(std::move(requests), MirrorList({base}), settings, QStringLiteral("orvane-test"),
                            stop, {});
        for (int i = 0; i < Files; ++i) {
            const TransferOutcome outcome = queue.take(std::size_t(i));
            ASSERT_TRUE(outcome.complete()) << outcome.cause.toStdString();
            EXPECT_EQ(ReadFile(outcome.destination), ReadFile(served.file(QStringLiteral("s%1.bin").arg(i))));
        }
    }
    EXPECT_EQ(ReadFile(peakFile).trimmed().toInt(), ceiling);
}

// 1 and 3 lie below the number a queue starts with, 7 above it
INSTANTIATE_TEST_SUITE_P(Ceilings, LateServerTest, ::testing::Values(1, 3, 7));

} // namespace
