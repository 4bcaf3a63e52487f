#include "tests/support/testutil.h"
#include "update/archive_reader.h"

#include <QDir>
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

// `environment`: variables ("NAME=value") added to this process's own.
Outcome Publish(const QStringList& arguments, const QStringList& environment = {}) {
    QProcess process;
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    for (const QString& variable : environment)
        variables.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
    process.setProcessEnvironment(variables);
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

class PublishCommandStartedWithLcAllC : public ::testing::TestWithParam<const char*> {};

// An operator whose environment says LC_ALL=C: Cyrillic and accented names are packed by either packer
// and checked as the launcher reads them.
TEST_P(PublishCommandStartedWithLcAllC, PacksAndChecksCyrillicAndAccentedNames) {
    TempDir game, out;
    const QString cyrillic =
        QStringLiteral("\u0441\u0438\u0441\u0442\u0435\u043c\u0430/\u0434\u0430\u043d\u043d\u044b\u0435.dat");
    const QString accented = QStringLiteral("\u00dcber/caf\u00e9 cr\u00e8me.txt");
    WriteFile(game.file(cyrillic), "cyrillic");
    WriteFile(game.file(accented), "accented");
    const QString upd = out.file(QStringLiteral("upd"));
    const QStringList cLocale = {QStringLiteral("LC_ALL=C")};

    const Outcome build = Publish({QStringLiteral("build"), game.path(), upd, QStringLiteral("--packer"),
                                   QString::fromUtf8(GetParam())},
                                  cLocale);
    ASSERT_EQ(build.code, 0) << build.out.toStdString();
    EXPECT_TRUE(build.out.contains(QStringLiteral("packed ") + cyrillic)) << build.out.toStdString();
    const Outcome check = Publish({QStringLiteral("check"), upd}, cLocale);
    EXPECT_EQ(check.code, 0) << check.out.toStdString();
    EXPECT_TRUE(check.out.contains(QStringLiteral("; 0 problems"))) << check.out.toStdString();

    // the names as stored, read by this process
    for (const QString& path : {cyrillic, accented}) {
        orvane::ArchiveReader reader(upd + u'/' + path + QStringLiteral(".7z"));
        const std::optional<orvane::ArchiveItemInfo> item = reader.next();
        ASSERT_TRUE(item.has_value());
        EXPECT_EQ(item->name, path.section(u'/', -1)) << path.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Packers, PublishCommandStartedWithLcAllC, ::testing::Values("builtin", "7zz"),
                         [](const auto& info) {
                             return std::string(info.param == std::string("7zz") ? "SevenZip" : "Builtin");
                         });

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
    const QByteArray said = process.readAll();
    EXPECT_TRUE(said.contains("orvane-publish: stopped after 0 of 1 files; nothing was published"))
        << said.data();
    const pid_t packer = ReadFile(pidFile).trimmed().toInt();
    ASSERT_GT(packer, 0);
    EXPECT_EQ(::kill(packer, 0), -1);
    EXPECT_FALSE(QFileInfo::exists(out.file(QStringLiteral("upd/updates.lst"))));
    // neither the partial archive nor a staged one stays
    EXPECT_EQ(QDir(out.file(QStringLiteral("upd"))).entryList(QDir::Files | QDir::Hidden), QStringList());
}

} // namespace
