// A pass paused by the window while it downloads from a throttled server: the transfer ends, nothing is
// asked for while paused, the resume continues the part with a range, and a close while paused ends.
#include "update/pass/update_session.h"

#include "tests/support/pass_support.h"
#include "tests/support/test_data.h"

#include <QDirIterator>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "tests/support/qt_print.h"

using namespace orvane;
using namespace orvane::test;

namespace {

class PausedPass : public ::testing::Test, public PassFixture {
protected:
    void SetUp() override {
        big = Noise(900 * 1024, 11);
        WriteManifest({Publish(QStringLiteral("big.dat"), big)});
        UseUpdatesUrl(server.url(QStringLiteral("a/slow/200000/")));
    }

    // Starts the launch pass and pauses it once part of the archive is here and its answer still runs;
    // returns once the server has ended that answer.
    void PauseDuringTheArchive() {
        session().startLaunchPass();
        const QString part = Local(QStringLiteral("big.dat.utmp"));
        ASSERT_TRUE(WaitUntil([&] { return QFileInfo(part).size() >= 64 * 1024; }));
        session().pause();
        ASSERT_TRUE(session().paused());
        ASSERT_TRUE(WaitUntil([&] { return server.answersSent().size() == server.requests().size(); }))
            << "a request is still in flight while paused";
    }

    qint64 ArchiveSize() const {
        QDirIterator it(served.path(), {QStringLiteral("big.dat*.7z")}, QDir::Files,
                        QDirIterator::Subdirectories);
        return it.hasNext() ? QFileInfo(it.next()).size() : -1;
    }

    QByteArray big;
};

TEST_F(PausedPass, EndsTheTransferAndResumesWithARange) {
    PauseDuringTheArchive();
    const qsizetype asked = server.requests().size();
    const qint64 firstPart = server.answersSent().last();
    ASSERT_GT(firstPart, 0);
    EXPECT_TRUE(Exists(Local(QStringLiteral("big.dat.utmp")))) << "the part is kept";
    EXPECT_TRUE(session().running()) << "the pass waits";
    EXPECT_EQ(record.finished, 0);

    session().resume();
    EXPECT_FALSE(session().paused());
    const int before = record.finished;
    ASSERT_TRUE(WaitUntil([&] { return record.finished > before; }, 60000));
    ASSERT_TRUE(record.result && record.result->failures.isEmpty());

    // the request after the pause asks for the rest of the part, and only the rest is sent
    const QStringList ranges = server.ranges();
    ASSERT_GT(ranges.size(), asked);
    const QString range = ranges.at(asked);
    ASSERT_TRUE(range.startsWith(QStringLiteral("bytes="))) << range.toStdString();
    const qint64 from = range.mid(6).section(u'-', 0, 0).toLongLong();
    EXPECT_TRUE(range.endsWith(u'-')) << range.toStdString();
    EXPECT_GT(from, 0);
    EXPECT_LE(from, firstPart) << "no more than the server sent";
    const qint64 archive = ArchiveSize();
    ASSERT_GT(archive, 0);
    server.bytesSent(); // every answer gone out
    EXPECT_EQ(server.answersSent().last(), archive - from);
    EXPECT_EQ(ReadFile(Local(QStringLiteral("big.dat"))), big);
}

TEST_F(PausedPass, ACloseWhilePausedEndsTheRunKeepingThePart) {
    PauseDuringTheArchive();
    CloseSession();
    EXPECT_EQ(record.finished, 0) << "a stopped pass reports no end";
    EXPECT_FALSE(Exists(Local(QStringLiteral("big.dat"))));
    EXPECT_TRUE(Exists(Local(QStringLiteral("big.dat.utmp")))) << "continued by the next run";
}

// a pause only lasts as long as the pass it paused: a pause asked with no pass running does nothing
TEST_F(PausedPass, NothingToPauseWithoutAPass) {
    session().pause();
    EXPECT_FALSE(session().paused());
    const PassResult result = RunLaunchPass(60000);
    EXPECT_TRUE(result.failures.isEmpty());
    EXPECT_EQ(ReadFile(Local(QStringLiteral("big.dat"))), big);
}

} // namespace
