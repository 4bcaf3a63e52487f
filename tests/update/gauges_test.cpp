// The gauges of a pass from what the session reported: the total gauge follows the download of a large
// first file instead of waiting for it to be installed, and both gauges end full.
#include "update/pass/update_session.h"
#include "update/report/pass_gauges.h"
#include "update/report/pass_reporter.h"

#include "tests/support/pass_support.h"
#include "tests/support/test_data.h"

#include <gtest/gtest.h>

#include "tests/support/qt_print.h"

using namespace orvane;
using namespace orvane::test;

namespace {

struct Point {
    qint64 done = 0;
    qint64 total = 0;
};

Point Parse(const QString& call) {
    const QString value = call.section(u':', 1);
    return {value.section(u'/', 0, 0).toLongLong(), value.section(u'/', 1).toLongLong()};
}

class Gauges : public ::testing::Test, public PassFixture {};

TEST_F(Gauges, TotalFollowsTheDownloadOfALargeFirstFileFromAThrottledServer) {
    const QByteArray big = Noise(1200 * 1024, 5);
    const QByteArray small = Noise(10 * 1024, 6);
    WriteManifest({Publish(QStringLiteral("big.dat"), big), Publish(QStringLiteral("small.dat"), small)});
    UseUpdatesUrl(server.url(QStringLiteral("a/slow/600000/")));
    RunLaunchPass(60000);
    ASSERT_TRUE(record.result && record.result->failures.isEmpty());

    // the fetch step's total: both files downloaded and written
    const qint64 whole = 2 * (big.size() + small.size());
    const qsizetype installed = record.calls.indexOf(QStringLiteral("status:small.dat ..."));
    ASSERT_GT(installed, 0);
    bool movedWhileBigArrived = false;
    qint64 fileEnd = 0;
    for (const QString& call : record.calls.mid(0, installed)) {
        if (call.startsWith(QStringLiteral("total:"))) {
            const Point p = Parse(call);
            if (p.total == whole && p.done > 0 && p.done < big.size())
                movedWhileBigArrived = true;
        } else if (call.startsWith(QStringLiteral("file:"))) {
            fileEnd = std::max(fileEnd, Parse(call).total);
        }
    }
    EXPECT_TRUE(movedWhileBigArrived)
        << record.callsStartingWith(QStringLiteral("total:")).join(u' ').toStdString();
    EXPECT_EQ(fileEnd, big.size()) << "the file gauge runs over the current entry alone";
    const Point lastTotal = Parse(record.callsStartingWith(QStringLiteral("total:")).last());
    const Point lastFile = Parse(record.callsStartingWith(QStringLiteral("file:")).last());
    EXPECT_TRUE(lastTotal.total > 0 && lastTotal.done == lastTotal.total);
    EXPECT_TRUE(lastFile.total > 0 && lastFile.done == lastFile.total);
}

// The weighting alone: every byte received and every entry written moves the total, and nothing counts
// twice.
class Reported final : public PassReporter {
public:
    void status(const QString&, bool) override {}
    void detail(const QString&, bool) override {}
    void busy(bool) override {}
    void fileProgress(qint64 done, qint64 total) override { file = {done, total}; }
    void totalProgress(qint64 done, qint64 total) override { whole = {done, total}; }
    void selfUpdateStarted() override {}
    void note(const QString&) override {}
    void request(const QString&, long, qint64) override {}
    Point file;
    Point whole;
};

TEST(PassGaugesWeighting, DownloadAndWriteEachCountOnce) {
    Reported reported;
    PassGauges gauges(reported, {{100, 300}, {50, 50}});
    EXPECT_EQ(reported.whole.total, 500);
    EXPECT_EQ(reported.whole.done, 0);
    gauges.begin(0);
    gauges.received(1, 50); // the second arrives first: the total counts it, the file gauge does not
    gauges.received(0, 40);
    gauges.received(0, 10);  // the whole body sent again from the start: the gauge does not go back
    gauges.received(0, 500); // never past the entry's download
    gauges.begin(0);
    EXPECT_EQ(reported.whole.done, 150);
    EXPECT_EQ(reported.file.done, 100);
    EXPECT_EQ(reported.file.total, 100);
    gauges.end(0);
    EXPECT_EQ(reported.whole.done, 450);
    gauges.begin(1);
    EXPECT_EQ(reported.file.done, 50);
    gauges.end(1);
    EXPECT_EQ(reported.whole.done, 500);
}

} // namespace
