#include "tests/support/pass_support.h"
#include "tests/support/testutil.h"

#include <gtest/gtest.h>

#include "tests/support/qt_print.h"

using namespace orvane;
using namespace orvane::test;

namespace {

// A manifest dripped just above the speed floor may not keep a pass busy: the bound on the average speed,
// or failing that the manifest's own deadline, ends it with the cause in the detail line. Both are made
// small through the settings.
struct DeadlineCase {
    const char* name;
    qint64 minAverage; // bytes per second, judged after a second; 0 turns the bound off
    int manifestDeadlineMs;
    const char* cause;
};

class ManifestDeadline : public ::testing::Test,
                         public PassFixture,
                         public ::testing::WithParamInterface<DeadlineCase> {};

TEST_P(ManifestDeadline, ADrippedListEndsThePassWithTheCause) {
    const DeadlineCase& c = GetParam();
    QString padding = QStringLiteral("[padding]\n");
    for (int i = 0; i < 2000; ++i)
        padding += QStringLiteral("K%1=a key nobody reads, there to make the list long\n").arg(i);
    WriteManifest({Publish(QStringLiteral("a.dat"), "fresh")}, padding);
    config.transfers.minAverageBytesPerSecond = c.minAverage;
    config.transfers.averageAfterMs = 1000;
    config.transfers.manifestDeadlineMs = c.manifestDeadlineMs;
    config.transfers.retry.attempts = 2;
    config.transfers.retry.firstDelayMs = 10;
    UseUpdatesUrl(server.url(QStringLiteral("drip/1100/")));
    const PassResult result = RunLaunchPass();
    EXPECT_TRUE(result.error.isEmpty()) << result.error.toStdString();
    EXPECT_EQ(record.status, QStringLiteral("ERROR: LST file not found"));
    EXPECT_TRUE(record.detail.startsWith(QStringLiteral("The update list could not be fetched: ")))
        << record.detail.toStdString();
    EXPECT_TRUE(record.detail.contains(QString::fromUtf8(c.cause))) << record.detail.toStdString();
    EXPECT_FALSE(Exists(Local(QStringLiteral("a.dat"))));
    EXPECT_FALSE(record.busy);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ManifestDeadline,
    ::testing::Values(DeadlineCase{"SlowerThanTheAverage", 4096, 0, "slower than 4 KB/s"},
                      DeadlineCase{"PastTheManifestDeadline", 0, 1500, "no source sent it within 2 s"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
