/*
 * Runs DownloadFile against a local HTTP server and checks the outcome, the file left at the
 * destination and the byte counts reported on the way. Each test gets a fresh fixture, with one
 * folder to serve from and another to download into. Bodies come from a fixed pattern, so even a
 * file of which only the start arrived can be compared byte for byte. The transfer watches the
 * fixture's stop flag, which tests raise from the progress callback or from a second thread.
 */
#include "tests/support/http_server.h"
#include "tests/support/testutil.h"
#include "update/net/download.h"
#include "util/errors.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "tests/support/qt_print.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <numeric>
#include <thread>

using namespace orvane;
using namespace orvane::test;

namespace {

// The i / 13 term shifts the letters by one every 13 bytes, so the text does not repeat every 26:
// byte 0 is 'a' and byte 26 is 'c'. A byte depends only on its index, so a shorter pattern is the
// start of a longer one, which the test of a kept partial file relies on.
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

    // Adds to chunks without clearing it, so a second call in one test continues the first call's
    // list. A maxBytes of -1 sets no bound. A destination that cannot be written raises IoError
    // instead of giving false.
    bool Download(const QString& url, const QString& destination, qint64 maxBytes = -1) {
        const DownloadContext context{stop, [this](qint64 bytes) { chunks.append(bytes); },
                                      QStringLiteral("orvane-test"), maxBytes};
        const DownloadResult result = DownloadFile(url, destination, context);
        lastCause = result.cause;
        return result.complete();
    }

    qint64 Received() const { return std::accumulate(chunks.begin(), chunks.end(), qint64(0)); }

    TempDir served;
    TempDir local;
    // Must stay declared after served, whose path it is built from. Members are destroyed in
    // reverse order, so the server goes before its folder does.
    TestHttpServer server{served.path()};
    // Atomic because one test sets it from another thread while the download reads it.
    std::atomic<bool> stop{false};
    QList<qint64> chunks; // as reported, in order
    QString lastCause;
};

// What becomes of the destination, which holds "old" before the call.
enum class Left { Body, Old, Absent };

struct OutcomeCase {
    const char* name;
    const char* path; // on the test server; "-" for an address nobody listens on
    bool result;
    Left left;
    const char* expectedFile; // served file whose content the destination holds when Left::Body
    qint64 maxBytes = -1;
};

class DownloadOutcome : public DownloadTest, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(DownloadOutcome, ResultAndDestination) {
    const OutcomeCase& c = GetParam();
    const QString destination = local.file(QStringLiteral("out.bin"));
    // The old content tells a destination that was left alone from one that was replaced or
    // removed.
    WriteFile(destination, "old");
    const QString url = QString::fromUtf8(c.path) == u"-" ? UnreachableUrl(QStringLiteral("x"))
                                                          : server.url(QString::fromUtf8(c.path));
    EXPECT_EQ(Download(url, destination, c.maxBytes), c.result);
    switch (c.left) {
    case Left::Body:
        EXPECT_EQ(ReadFile(destination), ReadFile(served.file(QString::fromUtf8(c.expectedFile))));
        break;
    case Left::Old:
        EXPECT_EQ(ReadFile(destination), QByteArray("old"));
        break;
    case Left::Absent:
        // The connection dropped after the body had begun: the old file is gone, and the part that
        // arrived must not stay either.
        EXPECT_FALSE(Exists(destination));
        break;
    }
}

// The bound is inclusive: big.bin has 200000 bytes, so it passes at 200000 and fails at 199999.
// That failure keeps the old file, so the refusal has to come before the destination is replaced.
// A redirect is followed to another path on the server but not to a file URL.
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
                      OutcomeCase{"DroppedHalfWay", "cut/body/big.bin", false, Left::Absent, ""},
                      OutcomeCase{"AtTheBound", "big.bin", true, Left::Body, "big.bin", 200000},
                      OutcomeCase{"PastTheBound", "big.bin", false, Left::Old, "", 199999}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DownloadTest, ReportsEveryKilobyteChunk) {
    ASSERT_TRUE(Download(server.url(QStringLiteral("small.bin")), local.file(QStringLiteral("a"))));
    // 5000 = 4 * 1024 + 904, so only the last chunk is short.
    EXPECT_EQ(chunks, QList<qint64>({1024, 1024, 1024, 1024, 904}));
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
    // Sorted and in lower case, so neither order nor case matters. A header the HTTP library adds
    // by default, such as Accept-Encoding, would make the list longer and fail here.
    EXPECT_EQ(names, QStringList({"accept", "host", "user-agent"}));
    EXPECT_EQ(server.userAgents().value(0), QStringLiteral("orvane-test"));
}

TEST_F(DownloadTest, SecondDownloadOfTheSameUrlIsFetchedAgain) {
    const QString url = server.url(QStringLiteral("exact.bin"));
    ASSERT_TRUE(Download(url, local.file(QStringLiteral("1"))));
    WriteFile(served.file(QStringLiteral("exact.bin")), "changed");
    ASSERT_TRUE(Download(url, local.file(QStringLiteral("2"))));
    // A cached answer would give the first body, 1024 bytes of pattern.
    EXPECT_EQ(ReadFile(local.file(QStringLiteral("2"))), QByteArray("changed"));
}

TEST_F(DownloadTest, APlantedLinkAtTheDestinationIsReplacedNotFollowed) {
    WriteFile(local.file(QStringLiteral("sentinel")), "keep");
    ASSERT_TRUE(QFile::link(local.file(QStringLiteral("sentinel")), local.file(QStringLiteral("out"))));
    // Writing through the link would put the body into sentinel, so the link itself has to be
    // replaced.
    ASSERT_TRUE(Download(server.url(QStringLiteral("small.bin")), local.file(QStringLiteral("out"))));
    EXPECT_EQ(ReadFile(local.file(QStringLiteral("sentinel"))), QByteArray("keep"));
    EXPECT_FALSE(QFileInfo(local.file(QStringLiteral("out"))).isSymLink());
    EXPECT_EQ(ReadFile(local.file(QStringLiteral("out"))), Pattern(5000));
}

TEST_F(DownloadTest, StopKeepsWhatArrived) {
    const QString destination = local.file(QStringLiteral("partial"));
    const DownloadContext context{stop,
                                  [this](qint64 bytes) {
                                      // The count is added before the sum is taken, so two full
                                      // chunks already reach 2048 and raise the stop.
                                      chunks.append(bytes);
                                      if (Received() >= 2048)
                                          stop = true;
                                  },
                                  QStringLiteral("orvane-test")};
    // Called directly because the fixture's Download brings its own callback and returns only a
    // bool, which cannot tell a stop from a failure.
    EXPECT_EQ(DownloadFile(server.url(QStringLiteral("drip/25600/big.bin")), destination, context).outcome,
              DownloadResult::Outcome::Stopped);
    ASSERT_TRUE(Exists(destination));
    const QByteArray partial = ReadFile(destination);
    // Bytes already reported must be in the file, while a size below 200000 shows that the stop
    // cut the transfer short.
    EXPECT_GE(partial.size(), 2048);
    EXPECT_LT(partial.size(), 200000);
    EXPECT_EQ(partial, Pattern(200000).left(partial.size()));
}

TEST_F(DownloadTest, StopEndsAStalledTransferPromptly) {
    // the stop comes once the server has answered and gone quiet
    std::thread closer([&] {
        while (server.requests().isEmpty())
            std::this_thread::yield();
        stop = true;
    });
    QElapsedTimer timer;
    timer.start();
    const bool result =
        Download(server.url(QStringLiteral("stall/big.bin")), local.file(QStringLiteral("s")));
    // Destroying a thread that is still joinable ends the program, so this must come before the
    // test returns.
    closer.join();
    EXPECT_FALSE(result);
    EXPECT_LT(timer.elapsed(), 2000) << "a stop must not wait for a silent server";
}

TEST_F(DownloadTest, UnwritableDestinationRaisesWithTheReason) {
    const QString destination = local.file(QStringLiteral("no/such/folder/file"));
    try {
        Download(server.url(QStringLiteral("small.bin")), destination);
        // FAIL returns from the test and throws nothing, so the handler below never sees it.
        FAIL() << "no error raised";
    } catch (const IoError& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("No such file or directory"))) << error.what();
    }
}

} // namespace
