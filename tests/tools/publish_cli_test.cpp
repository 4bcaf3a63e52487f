#include "tests/support/testutil.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

namespace {

using orvane::test::ReadFile;
using orvane::test::TempDir;
using orvane::test::WriteFile;

struct Outcome {
    int code;
    QString out;
};

Outcome Publish(const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(ORVANE_BIN_DIR "/orvane-publish"), arguments);
    EXPECT_TRUE(process.waitForFinished(120000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    return {process.exitCode(), QString::fromUtf8(process.readAll())};
}

TEST(PublishCommand, ExitCodesAndOutput) {
    TempDir game, out;
    WriteFile(game.file("system/l2.exe"), "client");
    WriteFile(game.file("readme.txt"), "hi");
    const QString upd = out.file("upd");

    EXPECT_EQ(Publish({}).code, 2);
    EXPECT_EQ(Publish({QStringLiteral("build"), game.path()}).code, 2);
    EXPECT_EQ(Publish({QStringLiteral("build"), game.path(), upd, QStringLiteral("--modify-hosts")}).code,
              2); // needs --server
    EXPECT_EQ(Publish({QStringLiteral("build"), game.path(), upd, QStringLiteral("--packer"),
                       QStringLiteral("zip")})
                  .code,
              2);
    const Outcome help = Publish({QStringLiteral("build"), QStringLiteral("--help")});
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.out.contains(QStringLiteral("--startup")));

    // output is a pipe here: plain lines, no redrawn bar
    const Outcome build = Publish({QStringLiteral("build"), game.path(), upd, QStringLiteral("--startup"),
                                   QStringLiteral("system/*"), QStringLiteral("--server"),
                                   QStringLiteral("10.0.0.1"), QStringLiteral("--modify-hosts")});
    EXPECT_EQ(build.code, 0) << build.out.toStdString();
    EXPECT_FALSE(build.out.contains(u'\r'));
    EXPECT_TRUE(build.out.contains(QStringLiteral("packed system/l2.exe\n"))) << build.out.toStdString();
    EXPECT_TRUE(
        build.out.contains(QStringLiteral("2 files (8 B): 2 packed (8 B), 0 unchanged, 0 archives removed")))
        << build.out.toStdString();
    EXPECT_TRUE(ReadFile(upd + QStringLiteral("/updates.lst")).contains("system\\l2.exe|"));

    const Outcome rebuild = Publish(
        {QStringLiteral("build"), game.path(), upd, QStringLiteral("--startup"), QStringLiteral("system/*")});
    EXPECT_EQ(rebuild.code, 0);
    EXPECT_TRUE(rebuild.out.contains(QStringLiteral("0 packed (0 B), 2 unchanged")))
        << rebuild.out.toStdString();

    const Outcome good = Publish({QStringLiteral("check"), upd});
    EXPECT_EQ(good.code, 0) << good.out.toStdString();
    EXPECT_TRUE(good.out.contains(QStringLiteral("1 start-up, 1 full check, 0 neither, 0 self; 0 problems")))
        << good.out.toStdString();

    QFile::remove(upd + QStringLiteral("/readme.txt.7z"));
    const Outcome bad = Publish({QStringLiteral("check"), upd + QStringLiteral("/updates.lst")});
    EXPECT_EQ(bad.code, 1);
    EXPECT_TRUE(bad.out.contains(QStringLiteral("problem: archive readme.txt.7z is missing")))
        << bad.out.toStdString();

    WriteFile(game.file("a|b"), "x");
    const Outcome refused = Publish({QStringLiteral("build"), game.path(), upd});
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(refused.out.contains(QStringLiteral("a|b: '|' separates manifest fields")))
        << refused.out.toStdString();
}

// Ctrl-C stops the packers: the 7zz it started goes with it, and nothing is published.
TEST(PublishCommand, InterruptKillsThePackerAndPublishesNothing) {
    TempDir game, out, bin;
    WriteFile(game.file("big.bin"), QByteArray(12 << 20, 'x'));
    const QString pidFile = bin.file(QStringLiteral("pid"));
    // a 7zz that reads nothing: the build waits on its full pipe
    orvane::test::WriteProgram(
        bin.file(QStringLiteral("7zz")),
        QStringLiteral("#!/bin/sh\necho $$ > '%1'\nexec sleep 60\n").arg(pidFile).toUtf8());

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"), bin.path() + u':' + environment.value(QStringLiteral("PATH")));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(ORVANE_BIN_DIR "/orvane-publish"),
                  {QStringLiteral("build"), game.path(), out.file(QStringLiteral("upd")),
                   QStringLiteral("--packer"), QStringLiteral("7zz")});
    ASSERT_TRUE(orvane::test::WaitUntil([&] { return QFileInfo(pidFile).size() > 0; }));
    ::kill(pid_t(process.processId()), SIGINT);
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(process.readAll().contains("orvane-publish: Stopped"));
    const pid_t packer = ReadFile(pidFile).trimmed().toInt();
    ASSERT_GT(packer, 0);
    EXPECT_EQ(::kill(packer, 0), -1);
    EXPECT_FALSE(QFileInfo::exists(out.file(QStringLiteral("upd/updates.lst"))));
    EXPECT_FALSE(QFileInfo::exists(out.file(QStringLiteral("upd/big.bin.7z.part"))));
}

} // namespace
