#include "testutil.h"

#include <QProcess>

#include <gtest/gtest.h>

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

} // namespace
