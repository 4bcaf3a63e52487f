/*
 * Tries the manifest checker on update folders on disk and behind a local web server. UpdateFolder
 * packs one fixed set of archives, sound and faulty, and a table row supplies only the manifest
 * text that points at them. The manifest is opened with OpenCheckTarget, from a folder or an
 * address, and then goes through CheckManifest, whose report keeps problems of the whole manifest
 * apart from those of single entries. SevenZip and LoopbackServer start 7zz and python3 by name,
 * so both commands must be found on PATH.
 */
#include "tests/support/test_data.h"
#include "tests/support/testutil.h"
#include "tools/publish/check/checker.h"
#include "tools/publish/pack/sevenzip.h"
#include "util/errors.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace orvane::publish {
namespace {

using test::Crc;
using test::TempDir;
using test::WriteFile;

// Runs the real 7-Zip command in `folder`; fails the test on a non-zero exit.
void SevenZip(QStringList arguments, const QString& folder) {
    // Position 1 is right after the command letter, as in "a -bso0 archive file", so the caller's
    // list must hold at least that letter. The switch silences 7-Zip's normal output and leaves
    // its errors for the message below.
    arguments.insert(1, QStringLiteral("-bso0"));
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("7zz"), arguments);
    // Also false when 7zz could not be started. The assertion leaves only this helper, so the
    // UpdateFolder constructor carries on with its next archive after a failure.
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}

// An update folder with one good archive and the broken kinds the table refers to.
class UpdateFolder {
public:
    // Archive names follow the manifest path plus ".7z", while the item inside is chosen
    // separately; that is how a readable archive with the wrong content name is made. The contents
    // are "hello" (5 bytes) and "launcher" (8 bytes), which the CRCs and sizes in the table rely
    // on.
    UpdateFolder() {
        WriteFile(src.file("a.txt"), "hello");
        WriteFile(src.file("L.exe"), "launcher");
        PackSingleFile(src.file("a.txt"), QStringLiteral("a.txt"), dir.file("a.txt.7z"), 1);
        QDir().mkpath(dir.file("sub"));
        PackSingleFile(src.file("a.txt"), QStringLiteral("a.txt"), dir.file("sub/b.txt.7z"),
                       1); // holds another name
        // The launcher's own archive has to hold its file under the name with ".New" added, so
        // this one is the sound case for [self] and M.exe.7z below is the faulty one.
        PackSingleFile(src.file("L.exe"), QStringLiteral("L.exe.New"), dir.file("L.exe.7z"), 1);
        PackSingleFile(src.file("L.exe"), QStringLiteral("L.exe"), dir.file("M.exe.7z"),
                       1); // lacks M.exe.New
        // Plain text under an archive's name, like an error page saved in place of the download:
        // the file exists, so the checker must get as far as reading it.
        WriteFile(dir.file("page.txt.7z"), "<html>404 Not Found</html>");
        // an item named like the file, but a folder; and the right item with a second one
        QDir().mkpath(src.file("folder/f.txt"));
        // Run inside src/folder so that the item is stored as "f.txt" and not as "folder/f.txt";
        // otherwise the name would be wrong as well and the folder case would not be tested alone.
        SevenZip({QStringLiteral("a"), dir.file("f.txt.7z"), QStringLiteral("f.txt")}, src.file("folder"));
        WriteFile(src.file("two/t.txt"), "hello");
        WriteFile(src.file("two/extra.txt"), "more");
        SevenZip(
            {QStringLiteral("a"), dir.file("t.txt.7z"), QStringLiteral("t.txt"), QStringLiteral("extra.txt")},
            src.file("two"));
        // packed with what launchers cannot read
        WriteFile(src.file("arm.txt"), "hello");
        // The content and the item name are right here and in the Deflate64 archive, so the coding
        // is the only thing left for the checker to object to.
        SevenZip({QStringLiteral("a"), QStringLiteral("-mf=ARM64"), dir.file("arm.txt.7z"),
                  QStringLiteral("arm.txt")},
                 src.path());
        WriteFile(src.file("d64.txt"), "hello");
        SevenZip({QStringLiteral("a"), QStringLiteral("-m0=Deflate64"), dir.file("d64.txt.7z"),
                  QStringLiteral("d64.txt")},
                 src.path());
    }
    void writeManifest(const QString& body) const { WriteFile(dir.file("updates.lst"), body.toUtf8()); }

    // The sources stay in a folder of their own, so that the update folder, which the HTTP test
    // also serves, holds nothing but archives and the manifest.
    TempDir src, dir;
};

// Fields are path, CRC-32 of the unpacked file, size and list flag. Rows reuse this entry where
// the fault lies elsewhere, so that it adds no problem of its own.
const QString Good = QStringLiteral("a.txt|%1|5|c").arg(Crc("hello"));
// A [self] entry has three fields, without the list flag.
const QString GoodSelf = QStringLiteral("L.exe|%1|8").arg(Crc("launcher"));

struct BrokenCase {
    const char* name;
    // Lines are separated by a newline with none at the end, because the test counts the newlines
    // to work out fcount.
    QString files;       // lines of [files] after fcount
    // Placed straight after the entries, so text without a section header still belongs to
    // [files]; the BeyondCount row adds its F5 that way.
    QString rest;        // further sections
    const char* problem; // expected in some problem text, empty for a clean manifest
};

class CheckBroken : public ::testing::TestWithParam<BrokenCase> {};

// Builds a fresh folder for each row, so no manifest is left over from another. The row names only
// a piece of the expected message, not whether the manifest or an entry reports it.
TEST_P(CheckBroken, ReportsTheProblem) {
    const BrokenCase& c = GetParam();
    UpdateFolder folder;
    // Two entries hold one newline, which gives fcount=2. The number is filled in first and the
    // two texts together afterwards, so a percent sign inside them, as in "fe80::1%eth0", is not
    // taken for a place to fill.
    folder.writeManifest(
        QStringLiteral("[files]\nfcount=%1\n%2\n%3").arg(c.files.count(u'\n') + 1).arg(c.files, c.rest));
    CheckTarget target = OpenCheckTarget(folder.dir.path());
    const CheckReport report = CheckManifest(target.manifestFile, *target.archives);
    // Both levels are put in one list, since a row may expect its message at either: "no entries"
    // concerns the manifest, "too few fields" a single entry.
    QStringList all = report.problems;
    for (const CheckedEntry& e : report.entries)
        all += e.problems;
    // This has to return early: every string contains the empty string, so the search further down
    // would pass whatever was reported.
    if (*c.problem == 0) {
        EXPECT_TRUE(report.clean()) << all.join(u'\n').toStdString();
        return;
    }
    // Checked apart from the text, so that a problem which is listed but not counted by clean()
    // fails too.
    EXPECT_FALSE(report.clean());
    EXPECT_TRUE(all.join(u'\n').contains(QString::fromUtf8(c.problem))) << all.join(u'\n').toStdString();
}

// Some rows turn on one detail. The capital C in F2=gone.txt|1|1|C puts the entry in neither list,
// so its absent archive is no problem. 4294967296 is one more than the largest 32-bit value, so no
// CRC-32 can equal it. "hellO" differs from the packed "hello" in one letter, which changes the
// CRC but not the length. NoEntries has one line, hence fcount=1, but names it F2, so F1 is not
// found. A.TXT in [removed] clashes with the published a.txt, which shows that names are compared
// without regard to case.
INSTANTIATE_TEST_SUITE_P(
    Manifests, CheckBroken,
    ::testing::Values(
        BrokenCase{"Clean", QStringLiteral("F1=%1").arg(Good),
                   QStringLiteral("[self]\nIAM=%1\n").arg(GoodSelf), ""},
        BrokenCase{"NeitherListIsNotFetched", QStringLiteral("F1=%1\nF2=gone.txt|1|1|C").arg(Good), {}, ""},
        BrokenCase{"TooFewFields", QStringLiteral("F1=a.txt|%1|c").arg(Crc("hello")), {}, "too few fields"},
        BrokenCase{
            "EmptyMiddleField", QStringLiteral("F1=a.txt|%1||c").arg(Crc("hello")), {}, "too few fields"},
        BrokenCase{"ExtraField", QStringLiteral("F1=x|%1").arg(Good), {}, "more than four fields"},
        BrokenCase{"SizeNotInteger",
                   QStringLiteral("F1=a.txt|%1|abc|c").arg(Crc("hello")),
                   {},
                   "'abc' is not a valid size: the launcher does not use this entry"},
        BrokenCase{"SizeNegative",
                   QStringLiteral("F1=a.txt|%1|-5|c").arg(Crc("hello")),
                   {},
                   "'-5' is not a valid size"},
        BrokenCase{
            "CrcLeadingZero", QStringLiteral("F1=a.txt|0%1|5|c").arg(Crc("hello")), {}, "never equals"},
        BrokenCase{"CrcSign", QStringLiteral("F1=a.txt|+%1|5|c").arg(Crc("hello")), {}, "never equals"},
        BrokenCase{"CrcBlank", QStringLiteral("F1=a.txt|12 34|5|c"), {}, "never equals"},
        BrokenCase{"CrcTooLarge", QStringLiteral("F1=a.txt|4294967296|5|c"), {}, "never equals"},
        BrokenCase{"AbsolutePath", QStringLiteral("F1=\\a.txt|1|5|n"), {}, "is absolute or leads out"},
        BrokenCase{"DrivePath", QStringLiteral("F1=C:\\a.txt|1|5|n"), {}, "is absolute or leads out"},
        BrokenCase{
            "ParentPath", QStringLiteral("F1=sub\\..\\..\\a.txt|1|5|n"), {}, "is absolute or leads out"},
        BrokenCase{"ArchiveMissing",
                   QStringLiteral("F1=missing.txt|1|5|n"),
                   {},
                   "archive missing.txt.7z is missing"},
        BrokenCase{"NotSevenZip",
                   QStringLiteral("F1=page.txt|1|5|n"),
                   {},
                   "page.txt.7z is not a readable 7z archive"},
        BrokenCase{"OtherName",
                   QStringLiteral("F1=sub\\b.txt|%1|5|n").arg(Crc("hello")),
                   {},
                   "holds a.txt instead of b.txt"},
        // the size field is the archive's, for the gauge: a file of another size is no problem
        BrokenCase{"SizeFieldIsNotTheFilesSize", QStringLiteral("F1=a.txt|%1|6|c").arg(Crc("hello")), {}, ""},
        BrokenCase{"ItemIsAFolder",
                   QStringLiteral("F1=f.txt|%1|5|n").arg(Crc("hello")),
                   {},
                   "\"f.txt/\" is a folder: the launcher refuses it"},
        BrokenCase{"SecondItem",
                   QStringLiteral("F1=t.txt|%1|5|n").arg(Crc("hello")),
                   {},
                   "instead of t.txt alone: the launcher refuses it"},
        BrokenCase{
            "UnreadableFilter",
            QStringLiteral("F1=arm.txt|%1|5|n").arg(Crc("hello")),
            {},
            "archive arm.txt.7z is not a readable 7z archive: uses the ARM64 filter, which this launcher "
            "cannot read; publish without it"},
        BrokenCase{"UnreadableMethod",
                   QStringLiteral("F1=d64.txt|%1|5|n").arg(Crc("hello")),
                   {},
                   "archive d64.txt.7z is not a readable 7z archive: uses the Deflate64 method, which this "
                   "launcher cannot read; publish with LZMA2 instead"},
        BrokenCase{"ContentCrcDiffers",
                   QStringLiteral("F1=a.txt|%1|5|c").arg(Crc("hellO")),
                   {},
                   "holds content with CRC-32"},
        BrokenCase{"BeyondCount", QStringLiteral("F1=%1").arg(Good), QStringLiteral("F5=%1\n").arg(Good),
                   "F5 lies beyond fcount 1"},
        BrokenCase{"SelfTooFewFields", QStringLiteral("F1=%1").arg(Good),
                   QStringLiteral("[self]\nIAM=L.exe|8\n"), "too few fields"},
        BrokenCase{"SelfNotPlainName", QStringLiteral("F1=%1").arg(Good),
                   QStringLiteral("[self]\nIAM=bin\\L.exe|1|8\n"), "not a plain file name"},
        BrokenCase{"SelfArchiveWithoutNew", QStringLiteral("F1=%1").arg(Good),
                   QStringLiteral("[self]\nIAM=M.exe|%1|8\n").arg(Crc("launcher")),
                   "holds L.exe instead of M.exe.New"},
        BrokenCase{"SelfCrcDiffers", QStringLiteral("F1=%1").arg(Good),
                   QStringLiteral("[self]\nIAM=L.exe|1|8\n"), "holds content with CRC-32"},
        BrokenCase{"HostsToName", QStringLiteral("F1=%1").arg(Good),
                   QStringLiteral("[misc]\nServer=login.example.org\nModifyHost=1\n"),
                   "is not an IP address"},
        BrokenCase{"EmptyModifyHostRedirects", QStringLiteral("F1=%1").arg(Good),
                   QStringLiteral("[misc]\nServer=bad name\nModifyHost=\n"), "is not an IP address"},
        // the hosts rewrite takes nothing but the characters of an address
        BrokenCase{"HostsToAddressWithZone", QStringLiteral("F1=%1").arg(Good),
                   QStringLiteral("[misc]\nServer=fe80::1%eth0\nModifyHost=1\n"),
                   "the launcher leaves it alone"},
        BrokenCase{"NoEntries", QStringLiteral("F2=%1").arg(Good), {}, "no entries"},
        BrokenCase{"RemovedClean", QStringLiteral("F1=%1").arg(Good),
                   QStringLiteral("[removed]\nR1=old\\b.txt|7\n"), ""},
        BrokenCase{"RemovedOutside", QStringLiteral("F1=%1").arg(Good),
                   QStringLiteral("[removed]\nR1=..\\b.txt|7\n"),
                   "leads out of the game folder: the launcher ignores this entry"},
        BrokenCase{"RemovedCrcNeverMatches", QStringLiteral("F1=%1").arg(Good),
                   QStringLiteral("[removed]\nR1=b.txt|07\n"), "the launcher never deletes the file"},
        BrokenCase{"RemovedButPublished", QStringLiteral("F1=%1").arg(Good),
                   QStringLiteral("[removed]\nR1=A.TXT|7\n"),
                   "the file is published too: the launcher keeps it"}),
    [](const auto& info) { return std::string(info.param.name); });

// An address of an unsupported kind throws, whereas a folder without a manifest opens normally and
// the lack shows up as a problem in the report.
TEST(CheckTargetKinds, RefusesOtherSchemesAndReportsMissingManifest) {
    EXPECT_THROW(OpenCheckTarget(QStringLiteral("ftp://127.0.0.1/updates.lst")), Error);
    TempDir empty;
    CheckTarget target = OpenCheckTarget(empty.path());
    const CheckReport report = CheckManifest(target.manifestFile, *target.archives);
    // Stops the test unless there is exactly one problem, because the next line reads the first
    // element.
    ASSERT_EQ(report.problems.size(), 1);
    EXPECT_TRUE(report.problems[0].endsWith(QStringLiteral("is missing")));
}

// A static file server on a free loopback port, ended with the object.
class LoopbackServer {
public:
    explicit LoopbackServer(const QString& root) {
        process_.setProcessChannelMode(QProcess::MergedChannels);
        // Port 0 lets the system pick a free one, so parallel runs do not collide. With -u python
        // does not hold back its output, and the line naming the port arrives at once.
        process_.start(QStringLiteral("python3"),
                       {QStringLiteral("-u"), QStringLiteral("-m"), QStringLiteral("http.server"),
                        QStringLiteral("--bind"), QStringLiteral("127.0.0.1"), QStringLiteral("--directory"),
                        root, QStringLiteral("0")});
        const QRegularExpression port(QStringLiteral("port (\\d+)"));
        QString seen;
        // Ends when the port is known, or when python exits or stays silent for ten seconds; in
        // the latter cases port_ stays empty and running() is false.
        while (port_.isEmpty() && process_.waitForReadyRead(10000)) {
            seen += QString::fromUtf8(process_.readAll());
            if (const auto m = port.match(seen); m.hasMatch())
                port_ = m.captured(1);
        }
    }
    // Waits after the kill so that the process has ended before its QProcess is destroyed.
    ~LoopbackServer() {
        process_.kill();
        process_.waitForFinished(5000);
    }
    // Ends in a slash, so a file name can be appended directly. Meaningful only once running() is
    // true.
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/").arg(port_); }
    bool running() const { return !port_.isEmpty(); }

private:
    QProcess process_;
    QString port_;
};

// Covers what a folder on disk cannot show: the encoding of names in addresses and the server's
// status in the messages.
TEST(CheckOverHttp, FetchesManifestAndArchivesAndReportsMissingOnes) {
    UpdateFolder folder;
    // a name with a blank and a non-ASCII one travel percent-encoded, as the launcher sends them
    const QString accented = QStringLiteral("\u00e9t\u00e9.txt");
    QDir().mkpath(folder.dir.file(QStringLiteral("sub dir")));
    PackSingleFile(folder.src.file("a.txt"), accented,
                   folder.dir.file(QStringLiteral("sub dir/") + accented + ".7z"), 1);
    // All four values go in with one call, so the order of the numbers in the text is free: %4 is
    // the accented name and %3 its CRC.
    folder.writeManifest(
        QStringLiteral(
            "[files]\nfcount=3\nF1=%1\nF2=missing.txt|1|1|n\nF3=sub dir\\%4|%3|5|n\n[self]\nIAM=%2\n")
            .arg(Good, GoodSelf, Crc("hello"), accented));
    LoopbackServer server(folder.dir.path());
    ASSERT_TRUE(server.running());

    // The folder's address and the manifest's own address must lead to the same report.
    for (const QString& address : {server.url(), server.url() + QStringLiteral("updates.lst")}) {
        SCOPED_TRACE(address.toStdString());
        CheckTarget target = OpenCheckTarget(address);
        EXPECT_TRUE(target.manifestProblem.isEmpty());
        const CheckReport report = CheckManifest(target.manifestFile, *target.archives);
        // Three [files] entries and the [self] entry after them, so index 1 is missing.txt and
        // index 3 is IAM.
        ASSERT_EQ(report.entries.size(), 4u);
        EXPECT_EQ(report.entries[1].problems,
                  QStringList{QStringLiteral("archive missing.txt.7z is missing (HTTP 404)")});
        // The absent archive must not spoil the entries around it: 0 is a.txt, 2 the accented
        // name, 3 the launcher itself.
        for (const std::size_t clean : {0u, 2u, 3u})
            EXPECT_TRUE(report.entries[clean].problems.isEmpty())
                << report.entries[clean].problems.join(u'\n').toStdString();
    }
    // Unlike the ftp address, a manifest the server does not have raises no exception; the status
    // is kept in manifestProblem.
    CheckTarget wrong = OpenCheckTarget(server.url() + QStringLiteral("nothing/"));
    EXPECT_TRUE(wrong.manifestProblem.contains(QStringLiteral("HTTP 404")));
}

} // namespace
} // namespace orvane::publish
