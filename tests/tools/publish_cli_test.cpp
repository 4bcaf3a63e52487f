/*
 * Runs the built orvane-publish command as a child process and judges it from outside, by its exit
 * status, its printed text and the files it leaves. The tests call Publish, which waits for the
 * end and returns an Outcome; the interrupt test drives its own process because it must act while
 * the build is still running. Game and update folders are temporary and belong to one test, but
 * inside a test the runs build on each other, so the order of steps and table rows matters.
 */
#include "tests/support/testutil.h"
#include "update/archive/archive_reader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

using orvane::test::ReadFile;
using orvane::test::TempDir;
using orvane::test::WriteFile;

// The table shows three values of the exit status: 0 for success, 1 for a refused or failed run or
// a check that found problems, 2 for a wrong command line.
struct Outcome {
    int code;
    // Standard output and standard error together, since Publish merges the two channels.
    QString out;
};

// `environment`: variables ("NAME=value") added to this process's own. The command speaks English
// unless they name another language.
Outcome Publish(const QStringList& arguments, const QStringList& environment = {}) {
    QProcess process;
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    // Set before the caller's variables are added, so that a test can replace it with LANGUAGE=ru.
    // Without it the expected English texts would depend on the language of the machine running
    // the tests.
    variables.insert(QStringLiteral("LANGUAGE"), QStringLiteral("en"));
    // Splits at the first equals sign only: "LC_ALL=C" gives LC_ALL and C, and a value may hold
    // further equals signs.
    for (const QString& variable : environment)
        variables.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
    process.setProcessEnvironment(variables);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(ORVANE_BIN_DIR "/orvane-publish"), arguments);
    // Not an ASSERT, which needs a function returning void. The wait also collects the output, so
    // a talkative command does not stall on a full pipe.
    EXPECT_TRUE(process.waitForFinished(120000));
    // A crash is reported here by itself, because the exit code of a process ended by a signal
    // means nothing.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    return {process.exitCode(), QString::fromUtf8(process.readAll())};
}

// One invocation of the command: its arguments ("GAME" and "UPD" stand for the game and update
// folders), the exit status, a line its output must hold, and what the update folder holds after it.
struct Invocation {
    const char* name;
    QStringList arguments;
    int code;
    // Looked up as a part of the output; empty means that the command must print nothing at all.
    QString line;
    QStringList present; // relative to UPD
    // An empty name stands for the update folder itself, which the dry run uses to show that not
    // even the folder was created.
    QStringList absent;
};

// Run in order on one game folder: each row sees what the rows before it wrote.
TEST(PublishCommand, InvocationsInOrder) {
    // The sizes explain the totals in the table: "client" is 6 bytes and "hi" is 2, hence "2 files
    // (8 B)" while the .bak file is excluded. The update folder is not created here, so the early
    // rows can show that a refused run leaves no manifest.
    TempDir game, out;
    WriteFile(game.file("system/l2.exe"), "client");
    WriteFile(game.file("system/l2.ini.bak"), "old settings");
    WriteFile(game.file("readme.txt"), "hi");
    const QString upd = out.file("upd");
    const QString lst = QStringLiteral("updates.lst");
    const auto s = [](const char* text) { return QString::fromUtf8(text); };
    const Invocation table[] = {
        {"no subcommand", {}, 2, s("A subcommand is required"), {}, {lst}},
        {"typo names the nearest",
         {s("biuld"), s("GAME"), s("UPD")},
         2,
         s("orvane-publish: unknown command 'biuld'; did you mean 'build'?"),
         {},
         {lst}},
        {"typo of check", {s("chek"), s("UPD")}, 2, s("did you mean 'check'?"), {}, {lst}},
        {"version", {s("--version")}, 0, s("orvane-publish 1."), {}, {lst}},
        {"help", {s("build"), s("--help")}, 0, s("--dry-run"), {}, {lst}},
        {"missing OUT_DIR", {s("build"), s("GAME")}, 2, s("OUT_DIR is required"), {}, {lst}},
        {"hosts need a server",
         {s("build"), s("GAME"), s("UPD"), s("--modify-hosts")},
         2,
         s("--server"),
         {},
         {lst}},
        {"unknown packer",
         {s("build"), s("GAME"), s("UPD"), s("--packer"), s("zip")},
         2,
         s("zip"),
         {},
         {lst}},
        {"unknown progress",
         {s("build"), s("GAME"), s("UPD"), s("--progress"), s("fancy")},
         2,
         s("fancy"),
         {},
         {lst}},
        {"game folder missing", {s("build"), s("UPD"), s("GAME")}, 1, s("GAME_DIR "), {}, {lst}},
        {"out inside game", {s("build"), s("GAME"), s("GAME/upd")}, 1, s("lies inside GAME_DIR"), {}, {lst}},
        {"strict glob matching nothing",
         {s("build"), s("GAME"), s("UPD"), s("--strict"), s("--startup"), s("sytem/*")},
         1,
         s("orvane-publish: --startup 'sytem/*' matches no file (--strict)"),
         {},
         {lst}},
        {"dry run",
         {s("build"), s("GAME"), s("UPD"), s("-n"), s("--startup"), s("system/*"), s("--exclude"),
          s("**/*.bak")},
         0,
         s("dry run: 2 files (8 B): 1 start-up, 1 full check, 0 self, 1 excluded; nothing written to "),
         {},
         {lst, s("")}},
        {"dry run lists the excluded",
         {s("build"), s("GAME"), s("UPD"), s("--dry-run"), s("--exclude"), s("**/*.bak")},
         0,
         s("excluded    system/l2.ini.bak"),
         {},
         {lst}},
        {"build warns of a glob matching nothing",
         {s("build"), s("GAME"), s("UPD"), s("--startup"), s("system/*"), s("--startup"), s("sytem/*"),
          s("--exclude"), s("**/*.bak"), s("--server"), s("10.0.0.1"), s("--modify-hosts")},
         0,
         s("warning: --startup 'sytem/*' matches no file"),
         {lst, s("system/l2.exe.7z")},
         {s("system/l2.ini.bak.7z")}},
        {"piped: a line per packed file",
         {s("build"), s("GAME"), s("UPD"), s("--exclude"), s("**/*.bak"), s("--startup"), s("system/*")},
         0,
         s("2 files (8 B): 0 packed (0 B), 2 unchanged, 0 old files removed after their grace period"),
         {lst},
         {}},
        {"quiet",
         {s("build"), s("GAME"), s("UPD"), s("-q"), s("--startup"), s("system/*")},
         0,
         QString(),
         {lst, s("system/l2.ini.bak.7z")},
         {}},
        {"update folder as game folder",
         {s("build"), s("UPD"), s("GAME2")},
         1,
         s("holds updates.lst, so it looks like an update folder"),
         {lst},
         {}},
        {"check",
         {s("check"), s("UPD")},
         0,
         s("2 start-up, 1 full check, 0 neither, 0 self; 0 problems"),
         {lst},
         {}},
        {"check quiet", {s("check"), s("-q"), s("UPD/updates.lst")}, 0, QString(), {lst}, {}},
    };
    for (const Invocation& row : table) {
        SCOPED_TRACE(row.name);
        QStringList arguments;
        // Takes a copy, since replace changes the string in place. GAME2 must go before GAME, or
        // it would turn into the game folder's path followed by a 2.
        for (QString argument : row.arguments)
            arguments.append(argument.replace(QStringLiteral("GAME2"), out.file("game2"))
                                 .replace(QStringLiteral("GAME"), game.path())
                                 .replace(QStringLiteral("UPD"), upd));
        const Outcome outcome = Publish(arguments);
        EXPECT_EQ(outcome.code, row.code) << outcome.out.toStdString();
        // A quiet run that succeeds must be entirely silent, so the whole output is compared
        // rather than searched.
        if (row.line.isEmpty())
            EXPECT_EQ(outcome.out, QString());
        else
            EXPECT_TRUE(outcome.out.contains(row.line)) << outcome.out.toStdString();
        // piped output: plain lines, no redrawn bar
        EXPECT_FALSE(outcome.out.contains(u'\r'));
        for (const QString& file : row.present)
            EXPECT_TRUE(QFileInfo::exists(upd + u'/' + file)) << file.toStdString();
        for (const QString& file : row.absent)
            EXPECT_FALSE(QFileInfo::exists(upd + u'/' + file)) << file.toStdString();
    }
    // The two refused builds, one into the game folder and one from an update folder, must not
    // have created their target folders either.
    EXPECT_FALSE(QFileInfo::exists(game.file("upd")));
    EXPECT_FALSE(QFileInfo::exists(out.file("game2")));
}

// A file rewritten with its size and time kept is what the scan record calls unchanged; --checksum
// reads it and packs it again.
TEST(PublishCommand, ChecksumReadsAFileTheScanRecordCallsUnchanged) {
    // The scan record goes by size and time, so the test needs two contents that agree in both:
    // "before" and "after!" are 6 bytes each.
    TempDir game, out;
    const QString file = game.file("data.bin");
    const auto writeOld = [&](const QByteArray& bytes) {
        WriteFile(file, bytes);
        // The two entries are access and modification time, in seconds and nanoseconds. They are
        // set after the write, which would otherwise leave the current time on the file.
        const timespec times[2] = {{1'700'000'000, 5}, {1'700'000'000, 5}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0), 0);
    };
    writeOld("before");
    const QStringList build{QStringLiteral("build"), game.path(), out.path()};
    // Must succeed, because it writes the record that the next two runs depend on.
    ASSERT_EQ(Publish(build).code, 0);
    writeOld("after!");
    // The content has changed but nothing is packed, which is the price of not reading the file.
    // This also leaves the old archive in place for the --checksum run to replace.
    const Outcome trusted = Publish(build);
    EXPECT_TRUE(trusted.out.contains(QStringLiteral("0 packed"))) << trusted.out.toStdString();
    const Outcome read = Publish(build + QStringList{QStringLiteral("--checksum")});
    EXPECT_TRUE(read.out.contains(QStringLiteral("1 packed"))) << read.out.toStdString();
    EXPECT_TRUE(Publish({QStringLiteral("build"), QStringLiteral("--help")})
                    .out.contains(QStringLiteral("--checksum")));
}

// The same runs in English and in Russian: English exactly as operators' scripts read it, Russian where
// the system's locale asks for it (also the launcher's texts that a check shows), and the columns meant
// for scripts the same in both.
TEST(PublishCommand, SpeaksTheLanguageOfTheLocale) {
    // The broken manifest is written by hand, with the line ends of Windows, because its path
    // leading upwards could not come from a build.
    TempDir game, out;
    WriteFile(game.file("system/l2.exe"), "client");
    WriteFile(out.file("broken/updates.lst"), "[files]\r\nfcount=1\r\nF1=..\\x.exe|1|2|c\r\n");
    const QString missing = game.file("nowhere");
    const auto s = [](const char* text) { return QString::fromUtf8(text); };
    struct Case {
        const char* name;
        QStringList arguments; // "UPD": an update folder of each language's own
        int code;
        // The English lines are also used the other way round: the Russian run must print none of
        // them. A line common to both languages therefore belongs in same.
        QStringList english, russian; // whole lines of the output
        QString same;                 // a whole line both print
    };
    // Here too the order counts: the check in the third row reads what the build in the second one
    // wrote. No --startup is given, so the single file is listed under full check.
    const Case table[] = {
        {"a game folder that is not there",
         {s("build"), missing, s("UPD")},
         1,
         {s("orvane-publish: GAME_DIR ") + missing + s(" does not exist")},
         {s("orvane-publish: GAME_DIR ") + missing + s(" не существует")},
         {}},
        {"a build, piped",
         {s("build"), game.path(), s("UPD")},
         0,
         {s("1 files, 6 B"), s("[1/1 files, 100%] packed system/l2.exe"),
          s("1 files (6 B): 1 packed (6 B), 0 unchanged, 0 old files removed after their grace period, 0 "
            "listed as removed")},
         {s("файлов: 1, 6 Б"), s("[файлов: 1/1, 100%] упакован system/l2.exe"),
          s("файлов: 1 (6 Б): упаковано 1 (6 Б), без изменений 0, удалено старых файлов по истечении срока "
            "ожидания 0, отмечено удалёнными 0")},
         {}},
        {"the check of what was built",
         {s("check"), s("UPD")},
         0,
         {s("hosts file: left alone"), s("0 start-up, 1 full check, 0 neither, 0 self; 0 problems")},
         {s("файл hosts: не меняется"),
          s("при запуске 0, при полной проверке 1, ни там ни там 0, самообновление 0; проблем: 0")},
         s("F1     full check  system\\l2.exe")},
        {"a check meeting the manifest's own problem",
         {s("check"), out.file("broken")},
         1,
         {s("       problem: the path '..\\x.exe' is absolute or leads out of the game folder: the launcher "
            "does not use this entry, so the file is never updated"),
          s("release: no serial, unsigned")},
         {s("       проблема: путь «..\\x.exe» абсолютный или ведёт за пределы папки игры: программа запуска "
            "не использует эту запись, поэтому файл никогда не обновляется"),
          s("выпуск: без серийного номера, без подписи")},
         s("F1     start-up    ")},
        {"help",
         {s("build"), s("--help")},
         0,
         {s("Usage: orvane-publish build [OPTIONS] GAME_DIR OUT_DIR"),
          s("  GAME_DIR TEXT REQUIRED      The game folder as players should have it")},
         // the descriptions in line, whatever the bytes of the translated label
         {s("Вызов: orvane-publish build [ПАРАМЕТРЫ] GAME_DIR OUT_DIR"),
          s("  GAME_DIR TEXT НУЖЕН         Папка игры в том виде, в каком она должна быть у игроков")},
         {}},
    };
    // LANGUAGE has to be among them, since Publish sets it to English unless the caller names
    // another.
    const QStringList russian{s("LANG=ru_RU.UTF-8"), s("LC_ALL=ru_RU.UTF-8"), s("LANGUAGE=ru")};
    for (const Case& row : table) {
        SCOPED_TRACE(row.name);
        for (const bool inRussian : {false, true}) {
            QStringList arguments = row.arguments;
            // Each language builds into its own folder. In a shared one the Russian build would
            // find the archive already there and report 0 packed and 1 unchanged instead of 1
            // packed.
            arguments.replaceInStrings(s("UPD"), out.file(inRussian ? "upd-ru" : "upd-en"));
            const Outcome outcome = Publish(arguments, inRussian ? russian : QStringList());
            EXPECT_EQ(outcome.code, row.code) << outcome.out.toStdString();
            // Lines are compared whole, not searched for a part, so indentation, column widths and
            // blanks at the end count, as in "F1     start-up    ".
            const QStringList lines = outcome.out.split(u'\n');
            for (const QString& line : inRussian ? row.russian : row.english) {
                EXPECT_TRUE(lines.contains(line)) << line.toStdString() << "\n" << outcome.out.toStdString();
            }
            // Rows without a common line leave this empty and skip the comparison.
            if (!row.same.isEmpty()) {
                EXPECT_TRUE(lines.contains(row.same)) << outcome.out.toStdString();
            }
            // the Russian run prints none of the English lines
            for (const QString& line : inRussian ? row.english : QStringList()) {
                EXPECT_FALSE(lines.contains(line)) << line.toStdString();
            }
        }
    }
}

// Follows one small folder through a build, a check after an archive was lost, and a build that is
// refused. Only the wording and order of lines that scripts may read are at stake, so the texts
// are matched closely.
TEST(PublishCommand, PipedBuildPrintsALinePerPackedFileAndCheckNamesProblems) {
    TempDir game, out;
    WriteFile(game.file("system/l2.exe"), "client");
    WriteFile(game.file("readme.txt"), "hi");
    const QString upd = out.file("upd");
    // one packing thread: the larger file first
    const Outcome build = Publish({QStringLiteral("build"), game.path(), upd, QStringLiteral("--startup"),
                                   QStringLiteral("system/*"), QStringLiteral("-j"), QStringLiteral("1")});
    EXPECT_EQ(build.code, 0) << build.out.toStdString();
    EXPECT_TRUE(build.out.contains(QStringLiteral("2 files, 8 B\n"))) << build.out.toStdString();
    // The percentage goes by bytes, not by files: 6 of 8 bytes are done after the first file,
    // which gives 75% where a count of files would give 50%.
    EXPECT_TRUE(build.out.contains(QStringLiteral("[1/2 files, 75%] packed system/l2.exe\n")))
        << build.out.toStdString();
    EXPECT_TRUE(build.out.contains(QStringLiteral("[2/2 files, 100%] packed readme.txt\n")))
        << build.out.toStdString();
    // The manifest separates folders with a backslash, although the build ran on a path with
    // slashes.
    EXPECT_TRUE(ReadFile(upd + QStringLiteral("/updates.lst")).contains("system\\l2.exe|"));

    // Removing an archive behind the manifest's back leaves the entry valid by itself, so the
    // check can fail only by looking for the file.
    QFile::remove(upd + QStringLiteral("/readme.txt.7z"));
    const Outcome bad = Publish({QStringLiteral("check"), upd + QStringLiteral("/updates.lst")});
    EXPECT_EQ(bad.code, 1);
    EXPECT_TRUE(bad.out.contains(QStringLiteral("problem: archive readme.txt.7z is missing")))
        << bad.out.toStdString();
    // quiet: the entry with the problem and the problem, nothing else
    const Outcome quiet = Publish({QStringLiteral("check"), QStringLiteral("--quiet"), upd});
    EXPECT_EQ(quiet.code, 1);
    // Compared as a whole to show that the clean entry for system\l2.exe is left out. The file is
    // F1 although it was packed last, so entry numbers do not follow the packing order.
    EXPECT_EQ(
        quiet.out,
        QStringLiteral("F1     full check  readme.txt\n       problem: archive readme.txt.7z is missing\n"));

    // Such a name is allowed on this system, but in a manifest it would be read as two fields, so
    // the build has to refuse it instead of publishing a damaged entry.
    WriteFile(game.file("a|b"), "x");
    const Outcome refused = Publish({QStringLiteral("build"), game.path(), upd});
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(refused.out.contains(QStringLiteral("a|b: '|' separates manifest fields")))
        << refused.out.toStdString();
}

// The parameter is the packer's name exactly as it is passed to --packer.
class PublishCommandStartedWithLcAllC : public ::testing::TestWithParam<const char*> {};

// An operator whose environment says LC_ALL=C: Cyrillic and accented names are packed by either packer
// and checked as the launcher reads them.
TEST_P(PublishCommandStartedWithLcAllC, PacksAndChecksCyrillicAndAccentedNames) {
    TempDir game, out;
    // Both the folder and the file have names outside ASCII, so the path on disk and the name
    // stored in the archive are each put to the test.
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
    // Stops here on failure, because the check and the reader below need the archives this build
    // made.
    ASSERT_EQ(build.code, 0) << build.out.toStdString();
    EXPECT_TRUE(build.out.contains(QStringLiteral("packed ") + cyrillic)) << build.out.toStdString();
    // Run under the same C locale, so reading the names back is tested as well as writing them.
    const Outcome check = Publish({QStringLiteral("check"), upd}, cLocale);
    EXPECT_EQ(check.code, 0) << check.out.toStdString();
    EXPECT_TRUE(check.out.contains(QStringLiteral("; 0 problems"))) << check.out.toStdString();

    // the names as stored, read by this process
    for (const QString& path : {cyrillic, accented}) {
        // A separate look from outside the command: if build and check garbled a name in the same
        // way, the check alone would still find no problem.
        orvane::ArchiveReader reader(upd + u'/' + path + QStringLiteral(".7z"));
        const std::optional<orvane::ArchiveItemInfo> item = reader.next();
        ASSERT_TRUE(item.has_value());
        // Only the last part of the path is stored in the archive; the folders appear just in the
        // archive's own location.
        EXPECT_EQ(item->name, path.section(u'/', -1)) << path.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Packers, PublishCommandStartedWithLcAllC, ::testing::Values("builtin", "7zz"),
                         [](const auto& info) {
                             // Wrapped in std::string to compare the characters; two plain C
                             // strings would be compared by address.
                             return std::string(info.param == std::string("7zz") ? "SevenZip" : "Builtin");
                         });

// Ctrl-C stops the packers: the 7zz it started goes with it, the bar ends its line, and nothing is
// published.
TEST(PublishCommand, InterruptKillsThePackerAndPublishesNothing) {
    TempDir game, out, bin;
    // 12 MiB is far more than a pipe holds, so the build is certain to be stuck in the middle of
    // the file when the signal comes.
    WriteFile(game.file("big.bin"), QByteArray(12 << 20, 'x'));
    const QString pidFile = bin.file(QStringLiteral("pid"));
    // a 7zz that reads nothing: the build waits on its full pipe
    orvane::test::WriteProgram(
        bin.file(QStringLiteral("7zz")),
        QStringLiteral("#!/bin/sh\necho $$ > '%1'\nexec sleep 60\n").arg(pidFile).toUtf8());

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The folder goes in front, so the command finds this 7zz before an installed one; the rest of
    // PATH is kept for sh and sleep.
    environment.insert(QStringLiteral("PATH"), bin.path() + u':' + environment.value(QStringLiteral("PATH")));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    // Started directly because Publish returns only after the command has ended, too late to send
    // a signal. The bar is asked for by name, as the output is a pipe here.
    process.start(QStringLiteral(ORVANE_BIN_DIR "/orvane-publish"),
                  {QStringLiteral("build"), game.path(), out.file(QStringLiteral("upd")),
                   QStringLiteral("--packer"), QStringLiteral("7zz"), QStringLiteral("--progress"),
                   QStringLiteral("bar")});
    // Waits for content, not just for the file: the shell creates it before echo has written the
    // number. Only then is it certain that the packer is running.
    ASSERT_TRUE(orvane::test::WaitUntil([&] { return QFileInfo(pidFile).size() > 0; }));
    ::kill(pid_t(process.processId()), SIGINT);
    // Shorter than the 60 seconds of the sleep, so a build that simply waited for its packer to
    // finish would fail here.
    ASSERT_TRUE(process.waitForFinished(20000));
    // The command must catch the signal and leave in its own way with status 1; being ended by
    // SIGINT would count as a crash exit.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    const QByteArray said = process.readAll();
    EXPECT_TRUE(said.contains("orvane-publish: stopped after 0 of 1 files; nothing was published"))
        << said.data();
    const pid_t packer = ReadFile(pidFile).trimmed().toInt();
    // Must hold before the next line: process id 0 would mean the test's own process group, and
    // the call would succeed.
    ASSERT_GT(packer, 0);
    // Signal 0 sends nothing and only asks whether the process exists, so -1 means that it is
    // gone. A killed process that nobody has waited for would still count as existing.
    EXPECT_EQ(::kill(packer, 0), -1);
    EXPECT_FALSE(QFileInfo::exists(out.file(QStringLiteral("upd/updates.lst"))));
    // neither the partial archive nor a staged one stays
    EXPECT_EQ(QDir(out.file(QStringLiteral("upd"))).entryList(QDir::Files | QDir::Hidden), QStringList());
}

} // namespace
