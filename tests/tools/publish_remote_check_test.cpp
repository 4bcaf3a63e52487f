// `orvane-publish check` against an update folder served on 127.0.0.1: progress, problems named as the
// launcher meets them, and no temporary file left behind, also when stopped.
#include "tests/support/http_server.h"
#include "tests/support/testutil.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <csignal>

namespace {

using namespace orvane::test;

class RemoteCheck : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFile(game.file("system/l2.exe"), "client");
        WriteFile(game.file("maps/a b.map"), QByteArray(300000, 'm'));
        ASSERT_EQ(Run({QStringLiteral("build"), game.path(), served.path(), QStringLiteral("--startup"),
                       QStringLiteral("system/*"), QStringLiteral("-q")}),
                  0)
            << output.toStdString();
    }

    // Runs the tool with its temporary folder inside `temp`; returns its exit status.
    int Run(const QStringList& arguments) {
        QProcess process;
        start(process, arguments);
        EXPECT_TRUE(process.waitForFinished(60000));
        output = QString::fromUtf8(process.readAll());
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    void start(QProcess& process, const QStringList& arguments) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), temp.path());
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(ORVANE_BIN_DIR "/orvane-publish"), arguments);
    }
    QStringList TempLeft() const {
        return QDir(temp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    TempDir game, served, temp;
    TestHttpServer server{served.path()};
    QString output;
};

TEST_F(RemoteCheck, InvocationsAgainstTheServer) {
    const struct {
        const char* name;
        QString address;
        QStringList options;
        int code;
        QString line; // in the output; empty: the output is empty
    } table[] = {
        {"clean, with progress lines",
         server.url(),
         {},
         0,
         QStringLiteral("[1/2 archives, 67%] checked maps\\a b.map\n")},
        {"clean summary",
         server.url(QStringLiteral("updates.lst")),
         {},
         0,
         QStringLiteral("1 start-up, 1 full check, 0 neither, 0 self; 0 problems\n")},
        {"quiet and clean", server.url(), {QStringLiteral("--quiet")}, 0, QString()},
        {"manifest missing",
         server.url(QStringLiteral("status/404/")),
         {},
         1,
         QStringLiteral(
             "problem: the server answered HTTP 404 for %1updates.lst: the launcher shows \"ERROR: LST "
             "file not found\" and updates nothing\n")
             .arg(server.url(QStringLiteral("status/404/")))},
        {"archives missing",
         server.url(QStringLiteral("a/status/404/")),
         {QStringLiteral("-q")},
         1,
         QStringLiteral("       problem: archive system/l2.exe.7z is missing (HTTP 404)\n")},
        // error pages larger than the archive they stand for
        {"archive missing behind a large page",
         server.url(QStringLiteral("a/bigstatus/404/")),
         {QStringLiteral("-q")},
         1,
         QStringLiteral("       problem: archive system/l2.exe.7z is missing (HTTP 404)\n")},
        {"archive forbidden behind a large page",
         server.url(QStringLiteral("a/bigstatus/403/")),
         {QStringLiteral("-q")},
         1,
         QStringLiteral("       problem: archive system/l2.exe.7z is refused by the server (HTTP 403)")},
        {"archive forbidden",
         server.url(QStringLiteral("a/status/403/")),
         {QStringLiteral("-q")},
         1,
         QStringLiteral("       problem: archive maps/a b.map.7z is refused by the server (HTTP 403)")},
        {"archive server error",
         server.url(QStringLiteral("a/status/500/")),
         {QStringLiteral("-q")},
         1,
         QStringLiteral("       problem: archive system/l2.exe.7z cannot be fetched (HTTP 500)\n")},
        {"archive without end",
         server.url(QStringLiteral("a/endless/")),
         {QStringLiteral("--progress"), QStringLiteral("none")},
         1,
         QStringLiteral("is larger than the")},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        const int code = Run(QStringList{QStringLiteral("check"), row.address} + row.options);
        EXPECT_EQ(code, row.code) << output.toStdString();
        if (row.line.isEmpty())
            EXPECT_EQ(output, QString());
        else
            EXPECT_TRUE(output.contains(row.line)) << output.toStdString();
        EXPECT_FALSE(output.contains(QStringLiteral("hosts file: \n")));
        EXPECT_EQ(TempLeft(), QStringList());
    }
}

// Ctrl-C in the middle of an archive's transfer: the program ends at once, says so, and leaves no
// temporary file.
TEST_F(RemoteCheck, InterruptedCheckRemovesItsTemporaryFiles) {
    QProcess process;
    start(process, {QStringLiteral("check"), server.url(QStringLiteral("a/stall/")),
                    QStringLiteral("--progress"), QStringLiteral("bar")});
    ASSERT_TRUE(WaitUntil([&] { return server.requests().filter(QStringLiteral(".7z")).size() == 1; }));
    ASSERT_FALSE(TempLeft().isEmpty()) << "the transfer writes to a temporary folder";
    ::kill(pid_t(process.processId()), SIGINT);
    ASSERT_TRUE(process.waitForFinished(20000));
    const QString said = QString::fromUtf8(process.readAll());
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("left\norvane-publish: stopped after 0 of 2 archives")))
        << said.toStdString();
    EXPECT_EQ(TempLeft(), QStringList());
}

} // namespace

namespace {

// What the tool prints of an address keeps its password out, and a server's text cannot steer the
// terminal: control characters come out as \xNN.
TEST_F(RemoteCheck, PrintsNoPasswordAndNoControlCharacterFromTheServer) {
    const QString withPassword = server.url(QStringLiteral("status/404/"))
                                     .replace(QStringLiteral("http://"), QStringLiteral("http://op:s3cret@"));
    EXPECT_EQ(Run({QStringLiteral("check"), withPassword}), 1);
    EXPECT_FALSE(output.contains(QStringLiteral("s3cret"))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("http://***@127.0.0.1"))) << output.toStdString();

    WriteFile(served.file("ctl/updates.lst"), "[files]\nfcount=1\nF1=\\evil\x1b[2J\x07.txt|1|1|c\n");
    EXPECT_EQ(Run({QStringLiteral("check"), server.url(QStringLiteral("ctl/"))}), 1);
    EXPECT_FALSE(output.contains(QChar(0x1b))) << output.toStdString();
    EXPECT_FALSE(output.contains(QChar(0x07)));
    EXPECT_TRUE(output.contains(QStringLiteral("\\x1b[2J\\x07.txt"))) << output.toStdString();
}

} // namespace
