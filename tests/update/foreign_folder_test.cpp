// The real passes against update folders written by orvane-publish and by an independent publisher
// (tests/support/independent_publisher.py) that knows the folder format and nothing of our code: the
// launcher must read what any tool writes to the format, not only what our own publisher writes.
#include "tests/support/child_process.h"
#include "tests/support/foreign_folder.h"
#include "tests/support/pass_support.h"
#include "tests/support/test_data.h"
#include "tests/support/testutil.h"
#include "update/install/selfupdate.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <gtest/gtest.h>

#include "tests/support/qt_print.h"

#include <string>
#include <tuple>

using namespace orvane;
using namespace orvane::test;

namespace {

// A file whose archive is a small fraction of it, and one whose archive is larger than it.
const QByteArray Text =
    QByteArray("the quick brown fox jumps over the lazy dog, again and again\n").repeated(5000);
const QByteArray Random = Noise(200 * 1024, 7);

// The size field's two meanings: the archive's byte count (the format's) or the file's size (as older
// publishers wrote it).
enum class SizeField { Archive, File };

struct Variant {
    const char* label;
    Publisher publisher;
    QStringList options; // the independent publisher's
    SizeField size = SizeField::Archive;
};

const Variant Ours{"OrvanePublish", Publisher::OrvanePublish, {}};
const Variant Independent{"Independent", Publisher::Independent, {}};
const Variant IndependentHashedLf{
    "IndependentSha256Lf", Publisher::Independent, {"--sha256", "--line-ends", "lf"}};
const Variant IndependentFileSize{
    "IndependentFileSizeField", Publisher::Independent, {"--size-field", "file"}, SizeField::File};

void PrintTo(const Variant& variant, std::ostream* out) {
    *out << variant.label;
}

std::string Label(const ::testing::TestParamInfo<Variant>& info) {
    return info.param.label;
}

QString Describe(const PassResult& result) {
    QString text = result.error;
    for (const FailedEntry& failure : result.failures)
        text += QStringLiteral("\n%1: %2").arg(failure.name, failure.reason);
    return text;
}

// The launcher's folder as the restart script names it: no trailing "/".
QString Folder(const TempDir& dir) {
    return dir.path().chopped(1);
}

// A game folder `source` published into the served folder, and a restart-script runner that only
// records what it was asked to run.
class ForeignFolder : public PassFixture {
protected:
    ForeignFolder() {
        config.scriptRunner = game.file(QStringLiteral("runner.sh"));
        WriteProgram(config.scriptRunner, "#!/bin/sh\necho \"$1\" >> \"$0.record\"\n");
    }

    void PublishSource(const Variant& variant, PublishOptions options = {}) {
        options.independentArgs += variant.options;
        PublishFolder(variant.publisher, source.path(), served.path(), options);
    }
    qint64 ArchiveBytes(const QString& relative) const {
        return QFileInfo(served.file(relative + QStringLiteral(".7z"))).size();
    }
    // What the file gauge was set to in `calls`: its totals (0, the emptied gauge, and the 1 of 1 a pass
    // ends with, left out) and whether
    // it ever ran past its total. (It is handed on at most every 15 ms, so a small archive may arrive
    // between two updates: that it moved at all is not asked.)
    struct Gauge {
        QSet<qint64> totals;
        bool overran = false;
    };
    static Gauge FileGauge(const QStringList& calls) {
        Gauge gauge;
        for (const QString& call : calls) {
            if (!call.startsWith(QStringLiteral("file:")))
                continue;
            const qint64 done = call.mid(5).section(u'/', 0, 0).toLongLong();
            const qint64 total = call.section(u'/', 1).toLongLong();
            if (total == 0 || (done == 1 && total == 1))
                continue;
            gauge.totals << total;
            gauge.overran = gauge.overran || done > total;
        }
        return gauge;
    }

    TempDir source;
};

class ForeignPass : public ForeignFolder, public ::testing::TestWithParam<Variant> {};

TEST_P(ForeignPass, PublishedFolderFollowsTheFormat) {
    WriteFile(source.file(QStringLiteral("system/text.ini")), Text);
    WriteFile(source.file(QStringLiteral("data/random.bin")), Random);
    WriteFile(source.file(QStringLiteral("orvane")), Text.left(1000));
    PublishSource(GetParam(), {{QStringLiteral("system/*")}, QStringLiteral("orvane")});

    const QByteArray manifest = ReadFile(served.file(QStringLiteral("updates.lst")));
    const auto size = [&](const QString& relative, const QByteArray& content) {
        return GetParam().size == SizeField::Archive ? ArchiveBytes(relative) : content.size();
    };
    QStringList expected = {
        QStringLiteral("data\\random.bin|%1|%2|n").arg(Crc(Random)).arg(size("data/random.bin", Random)),
        QStringLiteral("system\\text.ini|%1|%2|c").arg(Crc(Text)).arg(size("system/text.ini", Text))};
    QStringList entries = PublishedEntries(served.path());
    entries.sort();
    EXPECT_EQ(entries, expected);
    EXPECT_EQ(IniValue(manifest, QStringLiteral("self"), QStringLiteral("IAM")),
              QStringLiteral("orvane|%1|%2").arg(Crc(Text.left(1000))).arg(size("orvane", Text.left(1000))));

    // each archive holds exactly its file, under the file's name, as 7-Zip itself unpacks it
    for (const auto& [archive, item, content] :
         {std::tuple{QStringLiteral("system/text.ini.7z"), QStringLiteral("text.ini"), Text},
          std::tuple{QStringLiteral("data/random.bin.7z"), QStringLiteral("random.bin"), Random},
          std::tuple{QStringLiteral("orvane.7z"), QStringLiteral("orvane.New"), Text.left(1000)}}) {
        const TempDir unpacked;
        ASSERT_EQ(
            RunCommand(QStringLiteral("7zz"), {QStringLiteral("x"), QStringLiteral("-bso0"),
                                               QStringLiteral("-o") + unpacked.path(), served.file(archive)}),
            0);
        EXPECT_EQ(QDir(unpacked.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{item});
        EXPECT_EQ(ReadFile(unpacked.file(item)), content) << archive.toStdString();
    }
}

TEST_P(ForeignPass, LaunchPassBringsStartUpFilesUpToDate) {
    WriteFile(source.file(QStringLiteral("system/text.ini")), Text);
    WriteFile(source.file(QStringLiteral("system/random.bin")), Random);
    WriteFile(source.file(QStringLiteral("data/later.dat")), "checked on a full check only");
    WriteFile(Local(QStringLiteral("system/text.ini")), Text.left(5000) + "an older version");
    PublishSource(GetParam(), {{QStringLiteral("system/*")}});
    ASSERT_LT(ArchiveBytes(QStringLiteral("system/text.ini")) * 10, Text.size());
    ASSERT_GT(ArchiveBytes(QStringLiteral("system/random.bin")), Random.size());

    const PassResult result = RunLaunchPass();

    EXPECT_TRUE(result.error.isEmpty() && result.failures.isEmpty()) << Describe(result).toStdString();
    EXPECT_EQ(ReadFile(Local(QStringLiteral("system/text.ini"))), Text);
    EXPECT_EQ(ReadFile(Local(QStringLiteral("system/random.bin"))), Random);
    EXPECT_FALSE(Exists(Local(QStringLiteral("data/later.dat"))));
    EXPECT_EQ(QDir(Local(QStringLiteral("system"))).entryList(QDir::Files | QDir::Hidden),
              QStringList({"random.bin", "text.ini"}))
        << "no working file is left";
}

TEST_P(ForeignPass, FullCheckBringsFullCheckFilesUpToDate) {
    WriteFile(source.file(QStringLiteral("system/start.ini")), "start");
    WriteFile(source.file(QStringLiteral("data/text.dat")), Text);
    WriteFile(source.file(QStringLiteral("data/random.dat")), Random);
    WriteFile(Local(QStringLiteral("data/text.dat")), "old text");
    WriteFile(Local(QStringLiteral("data/random.dat")), Noise(Random.size(), 8));
    PublishSource(GetParam(), {{QStringLiteral("system/*")}});

    const PassResult launch = RunLaunchPass();
    ASSERT_TRUE(launch.error.isEmpty() && launch.failures.isEmpty()) << Describe(launch).toStdString();
    EXPECT_EQ(ReadFile(Local(QStringLiteral("data/text.dat"))), "old text") << "not a start-up file";

    const PassResult full = RunFullCheck();

    EXPECT_TRUE(full.error.isEmpty() && full.failures.isEmpty()) << Describe(full).toStdString();
    EXPECT_EQ(ReadFile(Local(QStringLiteral("data/text.dat"))), Text);
    EXPECT_EQ(ReadFile(Local(QStringLiteral("data/random.dat"))), Random);
    EXPECT_EQ(QDir(Local(QStringLiteral("data"))).entryList(QDir::Files | QDir::Hidden),
              QStringList({"random.dat", "text.dat"}));
}

INSTANTIATE_TEST_SUITE_P(Publishers, ForeignPass,
                         ::testing::Values(Ours, Independent, IndependentHashedLf, IndependentFileSize),
                         Label);

// The file gauge's maximum while an archive downloads is the entry's size field, which the format makes
// the archive's byte count: a pass that fetches one archive ends its gauge there. Only for folders whose
// size field means the archive.
class ForeignGauge : public ForeignFolder, public ::testing::TestWithParam<Variant> {};

TEST_P(ForeignGauge, FileGaugeOfAFullCheckRunsToTheArchiveSize) {
    WriteFile(source.file(QStringLiteral("data/text.dat")), Text);
    WriteFile(source.file(QStringLiteral("data/random.dat")), Random);
    WriteFile(Local(QStringLiteral("data/random.dat")), Random);
    PublishSource(GetParam());
    ASSERT_TRUE(RunLaunchPass().error.isEmpty());

    // one archive per full check: first the text, then the random bytes
    for (const auto& [relative, content] : {std::pair{QStringLiteral("data/text.dat"), Text},
                                            std::pair{QStringLiteral("data/random.dat"), Random}}) {
        WriteFile(Local(relative), "stale");
        record.calls.clear();
        const PassResult full = RunFullCheck();
        EXPECT_TRUE(full.error.isEmpty() && full.failures.isEmpty()) << Describe(full).toStdString();
        EXPECT_EQ(ReadFile(Local(relative)), content);
        const Gauge gauge = FileGauge(record.calls);
        EXPECT_EQ(gauge.totals, QSet<qint64>{ArchiveBytes(relative)})
            << relative.toStdString() << ": "
            << record.callsStartingWith(QStringLiteral("file:")).join(u' ').toStdString();
        EXPECT_FALSE(gauge.overran);
    }
}

TEST_P(ForeignGauge, FileGaugeOfTheSelfUpdateRunsToTheArchiveSize) {
    WriteFile(source.file(QStringLiteral("orvane")), Text);
    WriteFile(Local(QStringLiteral("orvane")), "the running launcher");
    PublishSource(GetParam(), {{}, QStringLiteral("orvane")});

    const PassResult result = RunLaunchPass();

    EXPECT_TRUE(result.error.isEmpty()) << result.error.toStdString();
    const qsizetype started = record.calls.indexOf(QStringLiteral("selfupdate"));
    ASSERT_GE(started, 0);
    const Gauge gauge = FileGauge(record.calls.mid(started));
    EXPECT_EQ(gauge.totals, QSet<qint64>{ArchiveBytes(QStringLiteral("orvane"))})
        << record.callsStartingWith(QStringLiteral("file:")).join(u' ').toStdString();
    EXPECT_FALSE(gauge.overran);
}

INSTANTIATE_TEST_SUITE_P(Publishers, ForeignGauge, ::testing::Values(Ours, Independent, IndependentHashedLf),
                         Label);

struct SelfCase {
    const char* label;
    Variant variant;
    QString item; // the item in the launcher's archive; empty: the publisher's own choice
};

void PrintTo(const SelfCase& self, std::ostream* out) {
    *out << self.label;
}

class ForeignSelfUpdate : public ForeignFolder, public ::testing::TestWithParam<SelfCase> {};

// The running launcher "orvane" is listed with a new version: the pass stages it as orvane.New beside
// the old one, under that exact name whatever the archive's item was called, and has the restart script
// run.
TEST_P(ForeignSelfUpdate, StagesTheNewLauncherAndWritesTheRestartScript) {
    const QByteArray fresh = "#!/bin/sh\n# the new launcher\n" + Text;
    WriteFile(source.file(QStringLiteral("orvane")), fresh);
    WriteFile(Local(QStringLiteral("orvane")), "the running launcher");
    PublishOptions options{{}, QStringLiteral("orvane")};
    if (!GetParam().item.isEmpty())
        options.independentArgs = {QStringLiteral("--self-item"), GetParam().item};
    PublishSource(GetParam().variant, options);

    const PassResult result = RunLaunchPass();

    EXPECT_TRUE(result.error.isEmpty()) << result.error.toStdString();
    EXPECT_TRUE(record.selfUpdateShown);
    EXPECT_EQ(ReadFile(Local(QStringLiteral("orvane.New"))), fresh);
    EXPECT_EQ(ReadFile(Local(QStringLiteral("orvane"))), "the running launcher") << "the script swaps them";
    EXPECT_EQ(QDir(game.path()).entryList({QStringLiteral("orvane*")}, QDir::Files | QDir::Hidden),
              QStringList({"orvane", "orvane.New"}))
        << "staged under the name the script renames, nothing else left";
    EXPECT_EQ(ReadFile(Local(QStringLiteral("Update.bat"))), UpdateBatText(Folder(game), "orvane", true));
    EXPECT_EQ(WaitForRecord(Local(QStringLiteral("runner.sh.record"))),
              Local(QStringLiteral("Update.bat")).toUtf8() + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Publishers, ForeignSelfUpdate,
    ::testing::Values(SelfCase{"OrvanePublish", Ours, {}}, SelfCase{"Independent", Independent, {}},
                      SelfCase{"IndependentSha256Lf", IndependentHashedLf, {}},
                      SelfCase{"IndependentFileSizeField", IndependentFileSize, {}},
                      SelfCase{"ItemOrvaneNEW", Independent, QStringLiteral("Orvane.NEW")},
                      SelfCase{"ItemLowerCase", Independent, QStringLiteral("orvane.new")},
                      SelfCase{"ItemOrvaneNEWFileSizeField", IndependentFileSize,
                               QStringLiteral("Orvane.NEW")}),
    [](const auto& info) { return std::string(info.param.label); });

struct CaseOfNames {
    const char* label;
    QString sourcePath; // the file in the source folder
    QString entryPath;  // the entry's path when it differs from sourcePath ("/")
    QString item;       // the archive's item when it differs from the entry's file name
    QString onDisk;     // an older version already in the game folder, when set
    QString installed;  // where the up-to-date file must be afterwards
};

void PrintTo(const CaseOfNames& names, std::ostream* out) {
    *out << names.label;
}

// Names from a platform where letter case does not count: the archive's item, the entry's path and the
// file on disk may each be spelt differently. The file keeps the name it has on disk, or takes the
// entry's when it is new, and no second spelling appears beside it.
class ForeignLetterCase : public ForeignFolder,
                          public ::testing::TestWithParam<std::tuple<CaseOfNames, Variant>> {};

TEST_P(ForeignLetterCase, FileKeepsOneName) {
    const auto& [names, variant] = GetParam();
    WriteFile(source.file(names.sourcePath), Text);
    if (!names.onDisk.isEmpty())
        WriteFile(Local(names.onDisk), "an older version");
    const QString entryPath = names.entryPath.isEmpty() ? names.sourcePath : names.entryPath;
    PublishOptions options{{QStringLiteral("**")}};
    if (!names.entryPath.isEmpty())
        options.independentArgs << QStringLiteral("--entry-path") << names.sourcePath + u'=' + entryPath;
    if (!names.item.isEmpty())
        options.independentArgs << QStringLiteral("--item-name") << entryPath + u'=' + names.item;
    PublishSource(variant, options);

    const PassResult result = RunLaunchPass();

    EXPECT_TRUE(result.error.isEmpty() && result.failures.isEmpty()) << Describe(result).toStdString();
    EXPECT_EQ(ReadFile(Local(names.installed)), Text);
    const QFileInfo installed(Local(names.installed));
    EXPECT_EQ(installed.dir().entryList(QDir::Files | QDir::Hidden), QStringList{installed.fileName()});
    EXPECT_EQ(QDir(game.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"system"});
}

const CaseOfNames NameCases[] = {
    {"ItemInLowerCase", "system/L2.ini", {}, "l2.ini", "system/L2.ini", "system/L2.ini"},
    {"ItemInUpperCaseNewFile", "system/a.txt", {}, "A.TXT", {}, "system/a.txt"},
    {"EntryInOtherCaseThanDisk", "system/L2.ini", {}, {}, "system/l2.ini", "system/l2.ini"},
    {"ItemAndDiskInOtherCase", "system/L2.ini", {}, "l2.ini", "system/l2.ini", "system/l2.ini"},
    {"FolderInOtherCaseThanDisk", "SYSTEM/x.dat", {}, {}, "system/x.dat", "system/x.dat"},
    // the publisher's folder holds l2.ini, the entry spells it L2.ini
    {"EntryRenamedFromSourceNewFile", "system/l2.ini", "system/L2.ini", {}, {}, "system/L2.ini"},
};

INSTANTIATE_TEST_SUITE_P(Names, ForeignLetterCase,
                         ::testing::Combine(::testing::ValuesIn(NameCases),
                                            ::testing::Values(Independent, IndependentFileSize)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).label) + "_" +
                                    std::get<1>(info.param).label;
                         });

} // namespace
