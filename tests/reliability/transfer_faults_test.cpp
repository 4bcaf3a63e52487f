// Passes that fetch many archives at once from servers that fail in different ways: mirrors that are
// dead, slow or out of date, and the launcher closed while transfers run. The game's files end up
// identical to the published ones, each whole at every moment, and what was fetched is not fetched
// again.
#include "tests/support/archives.h"
#include "tests/support/pass_support.h"
#include "tests/support/test_data.h"
#include "update/net/resume_record.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "tests/support/qt_print.h"

#include <random>

using namespace orvane;
using namespace orvane::test;

namespace {

constexpr int FileCount = 6;
constexpr qsizetype FileSize = 120000;

class TransferFaults : public PassFixture, public ::testing::Test {
protected:
    QString Name(int i) const { return QStringLiteral("system\\part%1.dat").arg(i); }
    QString LocalName(int i) const { return QStringLiteral("system/part%1.dat").arg(i); }
    QByteArray Old(int i) const { return Noise(FileSize / 2, quint32(100 + i)); }
    QByteArray New(int i) const { return Noise(FileSize, quint32(200 + i)); }

    // The game folder holds the old files, the server the new ones.
    void PublishAll() {
        QStringList entries;
        for (int i = 0; i < FileCount; ++i) {
            WriteFile(Local(LocalName(i)), Old(i));
            entries << Publish(Name(i), New(i));
        }
        WriteManifest(entries);
    }

    void ExpectAllNew() {
        for (int i = 0; i < FileCount; ++i)
            EXPECT_EQ(ReadFile(Local(LocalName(i))), New(i)) << i;
        EXPECT_EQ(Leftovers(Expected()), QStringList()) << "no working file is left";
    }

    QStringList Expected() const {
        QStringList names{QStringLiteral("system")};
        for (int i = 0; i < FileCount; ++i)
            names << LocalName(i);
        return names;
    }

    // The archive requests of a server's log that asked for a part.
    static int RangeRequests(const TestHttpServer& server) {
        int count = 0;
        for (const QString& range : server.ranges())
            count += range.startsWith(QStringLiteral("bytes=")) ? 1 : 0;
        return count;
    }
};

// Three mirrors after a dead update folder: one out of date (the current list, the old archives), one
// slow. Every archive comes from the one that gives the right file.
TEST_F(TransferFaults, DeadStaleAndSlowMirrorsStillGiveThePublishedFiles) {
    PublishAll();
    TempDir staleFolder;
    for (int i = 0; i < FileCount; ++i) {
        const QString archive = staleFolder.file(LocalName(i) + QStringLiteral(".7z"));
        QDir().mkpath(QFileInfo(archive).absolutePath());
        WriteArchive(archive, {{QStringLiteral("part%1.dat").arg(i), Old(i)}});
    }
    WriteFile(staleFolder.file(QStringLiteral("updates.lst")),
              ReadFile(served.file(QStringLiteral("updates.lst"))));
    const TestHttpServer stale(staleFolder.path());

    UseUpdatesUrl(UnreachableUrl());
    config.mirrors = {stale.url(), server.url(QStringLiteral("a/slow/400000/"))};
    const PassResult result = RunLaunchPass(60000);

    EXPECT_TRUE(result.failures.isEmpty())
        << (result.failures.isEmpty() ? std::string() : result.failures[0].reason.toStdString());
    ExpectAllNew();
    const QStringList staleArchives = stale.requests().filter(QStringLiteral(".7z"));
    EXPECT_EQ(staleArchives.size(), FileCount) << "each stale archive fetched once, then passed over";
    EXPECT_EQ(ArchiveRequests().size(), FileCount) << "each good archive fetched once";
    // a mirror's list without a release serial is used only when no other source answers: the others
    // are asked, each once, and the first such list stands
    EXPECT_EQ(stale.requests().filter(QStringLiteral("updates.lst")).size(), 1);
    EXPECT_EQ(server.requests().filter(QStringLiteral("updates.lst")).size(), 1);
}

// A server that answers 503 with Retry-After, then serves: the pass waits as asked and ends complete.
TEST_F(TransferFaults, BusyServersAreAskedAgain) {
    PublishAll();
    UseUpdatesUrl(server.url(QStringLiteral("a/flaky/2:503:0/")));
    const PassResult result = RunLaunchPass();
    EXPECT_TRUE(result.failures.isEmpty());
    ExpectAllNew();
    EXPECT_EQ(ArchiveRequests().size(), 3 * FileCount);
}

// Closed at random moments while several archives arrive: the close ends promptly, every game file is
// whole (old or new), and the next start continues the parts that were kept instead of fetching them
// again.
TEST_F(TransferFaults, ClosedDuringParallelTransfersThenContinued) {
    PublishAll();
    // a slow server: several transfers run when the close comes
    UseUpdatesUrl(server.url(QStringLiteral("a/slow/150000/")));
    std::mt19937 random(std::random_device{}());
    int continued = 0;
    for (int round = 0; round < 3; ++round) {
        session().startLaunchPass();
        const int delayMs = std::uniform_int_distribution<int>(100, 700)(random);
        QElapsedTimer sinceStart;
        sinceStart.start();
        while (sinceStart.elapsed() < delayMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QElapsedTimer closing;
        closing.start();
        session().stop();
        session().wait();
        EXPECT_LT(closing.elapsed(), 2000) << "the close must not hang (round " << round << ")";
        for (int i = 0; i < FileCount; ++i) {
            const QByteArray now = ReadFile(Local(LocalName(i)));
            EXPECT_TRUE(now == Old(i) || now == New(i)) << "file " << i << " is whole";
        }
        // every part that stayed can be continued: it has its record, and is no longer than it says
        QDirIterator it(game.path(), {QStringLiteral("*.dat.utmp")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString part = it.next();
            const std::optional<ResumeRecord> kept = ResumeRecord::load(ResumeRecordPath(part));
            ASSERT_TRUE(kept.has_value()) << part.toStdString();
            EXPECT_LE(QFileInfo(part).size(), kept->size);
            ++continued;
        }
        CloseSession();
    }
    const int rangesBefore = RangeRequests(server);
    const PassResult result = RunLaunchPass(60000);
    EXPECT_TRUE(result.failures.isEmpty());
    ExpectAllNew();
    EXPECT_GE(RangeRequests(server), continued > 0 ? rangesBefore + 1 : rangesBefore)
        << "parts kept at the close are continued";
    // each archive is about the size of its file; the server never sent much more than that in all
    qint64 archives = 0;
    for (int i = 0; i < FileCount; ++i)
        archives += QFileInfo(served.file(LocalName(i) + QStringLiteral(".7z"))).size();
    EXPECT_LE(server.bytesSent(), archives + archives / 20 + 3 * 4 * 16 * 1024)
        << "kept parts are not fetched again";
}

} // namespace
