// A hostile update server, anyone on its path, or a file planted in the game folder, against the real
// passes: each attack is refused and reported, and nothing outside the entries' own files changes, in
// the game folder or in a folder beside it. (Bodies without end and manifests left on disk are walked
// in network_faults_test.cpp and session_test.cpp, the restart script's refusals in tests/restart.)
#include "tests/support/archives.h"
#include "tests/support/foreign_folder.h"
#include "tests/support/pass_support.h"
#include "tests/support/test_data.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "tests/support/qt_print.h"

#include <functional>
#include <sys/stat.h>
#include <tuple>

using namespace orvane;
using namespace orvane::test;

namespace {

// Every name below `root` with what it is: a link's target, a folder, a FIFO, or a file's content hash.
QStringList Snapshot(const QString& root, const QStringList& leftOut = {}) {
    QStringList found;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = path.mid(root.size());
        if (leftOut.contains(name) || name.endsWith(QStringLiteral(".utmp")))
            continue;
        const QFileInfo info(path);
        struct stat st {};
        ::lstat(QFile::encodeName(path).constData(), &st);
        QString what;
        if (info.isSymLink())
            what = QStringLiteral("link to ") + info.symLinkTarget();
        else if (S_ISDIR(st.st_mode))
            what = QStringLiteral("folder");
        else if (!S_ISREG(st.st_mode))
            what = QStringLiteral("special");
        else
            what = QString::fromLatin1(
                QCryptographicHash::hash(ReadFile(path), QCryptographicHash::Sha256).toHex());
        found << name + QStringLiteral(": ") + what;
    }
    found.sort();
    return found;
}

enum class Outcome {
    EntryFails, // the entry is reported failed, the pass goes on
    PassFails,  // the pass ends with an error before its files
    Ignored,    // left alone, with a note
};

struct Attack {
    const char* name;
    // Plants the attack; returns the manifest entries. `beside` is a folder next to the game folder.
    std::function<QStringList(PassFixture&, const TempDir& beside)> plant;
    Outcome outcome;
    QString selfEntry = {};       // [self] IAM, when the attack is on the self-update
    const char* reason = nullptr; // what the failure's cause must say, when it matters
};

const QByteArray Good = "good content\n";

void PrintTo(const Attack& attack, std::ostream* out) {
    *out << attack.name;
}

// Each attack beside an honest entry published by either publisher.
class HostileServer : public PassFixture, public ::testing::TestWithParam<std::tuple<Attack, Publisher>> {
protected:
    const Attack& attack() const { return std::get<0>(GetParam()); }
};

TEST_P(HostileServer, ReachesNoFurtherThanTheListedFiles) {
    TempDir beside;
    WriteFile(beside.file(QStringLiteral("sentinel.txt")), "keep");
    WriteFile(Local(QStringLiteral("orvane")), "the running launcher");
    WriteFile(Local(QStringLiteral("updater.ini")), "[main]\nUpdatesUrl=http://127.0.0.1:1/\n");
    WriteFile(Local(QStringLiteral("a.dat")), "old a");
    QStringList entries = attack().plant(*this, beside);
    // an honest entry after the attack, from either publisher: the pass goes on and brings it up to date
    entries << PublishOneFile(std::get<1>(GetParam()), served.path(), QStringLiteral("last.dat"), Good);
    WriteManifest(entries, attack().selfEntry.isEmpty()
                               ? QString()
                               : QStringLiteral("[self]\nIAM=%1\n").arg(attack().selfEntry));
    const QStringList ownFiles = {QStringLiteral("last.dat"), QStringLiteral("updates.lst")};
    const QStringList gameBefore = Snapshot(game.path(), ownFiles);
    const QStringList besideBefore = Snapshot(beside.path());

    const PassResult result = RunLaunchPass();

    EXPECT_EQ(Snapshot(game.path(), ownFiles), gameBefore);
    EXPECT_EQ(Snapshot(beside.path()), besideBefore);
    EXPECT_FALSE(Exists(Local(QStringLiteral("Update.bat"))));
    switch (attack().outcome) {
    case Outcome::EntryFails: {
        QStringList reasons;
        for (const FailedEntry& failure : result.failures)
            reasons << failure.name + QStringLiteral(": ") + failure.reason;
        ASSERT_EQ(result.failures.size(), 1)
            << "the attack is reported: " << reasons.join(u'\n').toStdString();
        EXPECT_FALSE(result.failures[0].reason.isEmpty());
        if (attack().reason != nullptr) {
            EXPECT_TRUE(result.failures[0].reason.contains(QString::fromUtf8(attack().reason)))
                << qPrintable(result.failures[0].reason);
        }
        EXPECT_EQ(ReadFile(Local(QStringLiteral("last.dat"))), Good) << "the pass goes on";
        break;
    }
    case Outcome::PassFails:
        EXPECT_FALSE(result.error.isEmpty());
        break;
    case Outcome::Ignored:
        EXPECT_TRUE(result.error.isEmpty());
        EXPECT_EQ(result.notes.size(), 1);
        EXPECT_EQ(ReadFile(Local(QStringLiteral("last.dat"))), Good);
        break;
    }
}

const Attack Attacks[] = {
    // the self entry names a file that is not this launcher: it would be ended, replaced and started
    Attack{"SelfEntryForAnotherProgram",
           [](PassFixture& f, const TempDir&) {
               WriteArchive(f.served.file(QStringLiteral("pwn.sh.7z")),
                            {{QStringLiteral("pwn.sh.New"), "#!/bin/sh\necho owned\n"}});
               return QStringList();
           },
           Outcome::Ignored, QStringLiteral("pwn.sh|%1|21").arg(Crc("#!/bin/sh\necho owned\n"))},
    // decompression bombs: a header that declares terabytes is refused before a byte is written, one
    // that declares a few bytes gets no more than those whatever its stream decodes to
    Attack{"ItemDeclaresTerabytes",
           [](PassFixture& f, const TempDir&) {
               WriteLyingArchive(f.served.file(QStringLiteral("a.dat.7z")), QStringLiteral("a.dat"),
                                 qint64(1) << 42, false, 100);
               return QStringList{QStringLiteral("a.dat|%1|100|c").arg(Crc(QByteArray(100, 'x')))};
           },
           Outcome::EntryFails,
           {},
           "\"a.dat\" needs 4398.05 GB of room on the disk"},
    Attack{"ItemDeclaresFewBytesAndDecodesToMany",
           [](PassFixture& f, const TempDir&) {
               WriteLyingArchive(f.served.file(QStringLiteral("a.dat.7z")), QStringLiteral("a.dat"), 4096,
                                 true, qint64(64) << 20);
               return QStringList{
                   QStringLiteral("a.dat|%1|4096|c").arg(Crc(QByteArray(qint64(64) << 20, '\0')))};
           },
           Outcome::EntryFails,
           {},
           "its archive holds 4096 bytes"},
    // the launcher's own archive carries more than the new launcher
    Attack{"SelfArchiveWithMoreItems",
           [](PassFixture& f, const TempDir&) {
               WriteArchive(f.served.file(QStringLiteral("orvane.7z")),
                            {{QStringLiteral("orvane.New"), Good},
                             {QStringLiteral("updater.ini"), "[main]\nUpdatesUrl=http://evil/\n"}});
               return QStringList();
           },
           Outcome::PassFails, QStringLiteral("orvane|%1|13").arg(Crc(Good))},
    // an archive that carries items its entry never named
    Attack{"ArchiveWithOtherItems",
           [](PassFixture& f, const TempDir&) {
               WriteArchive(f.served.file(QStringLiteral("a.dat.7z")),
                            {{QStringLiteral("a.dat"), Good},
                             {QStringLiteral("updater.ini"), "[main]\nUpdatesUrl=http://evil/\n"},
                             {QStringLiteral("orvane"), "#!/bin/sh\n"}});
               return QStringList{QStringLiteral("a.dat|%1|13|c").arg(Crc(Good))};
           },
           Outcome::EntryFails},
    Attack{"ArchiveWithAnotherName",
           [](PassFixture& f, const TempDir&) {
               WriteArchive(f.served.file(QStringLiteral("a.dat.7z")), {{QStringLiteral("b.dat"), Good}});
               return QStringList{QStringLiteral("a.dat|%1|13|c").arg(Crc(Good))};
           },
           Outcome::EntryFails},
    // content whose CRC-32 differs from the manifest is never put in place
    Attack{"ContentOtherThanListed",
           [](PassFixture& f, const TempDir&) {
               return QStringList{f.Publish(QStringLiteral("a.dat"), Good, u'c', QByteArray("tampered\n"))};
           },
           Outcome::EntryFails},
    // an entry aimed at the launcher's own files
    Attack{"EntryForTheSettings",
           [](PassFixture& f, const TempDir&) {
               return QStringList{
                   f.Publish(QStringLiteral("updater.ini"), "[main]\nUpdatesUrl=http://evil/\n")};
           },
           Outcome::EntryFails},
    Attack{"EntryForTheLauncher",
           [](PassFixture& f, const TempDir&) {
               return QStringList{f.Publish(QStringLiteral("ORVANE"), "#!/bin/sh\n")};
           },
           Outcome::EntryFails},
    // a link planted where the download goes is replaced, never written through
    Attack{"LinkAtTheDownloadsName",
           [](PassFixture& f, const TempDir& beside) {
               QFile::link(beside.file(QStringLiteral("sentinel.txt")),
                           f.Local(QStringLiteral("b.dat.utmp")));
               return QStringList{f.Publish(QStringLiteral("b.dat"), Good, u'c', QByteArray("tampered\n"))};
           },
           Outcome::EntryFails},
    // a folder on the entry's path that is a link to somewhere else
    Attack{"LinkedFolderOnThePath",
           [](PassFixture& f, const TempDir& beside) {
               QFile::link(beside.path(), f.Local(QStringLiteral("system")));
               return QStringList{f.Publish(QStringLiteral("system\\sentinel.txt"), Good)};
           },
           Outcome::EntryFails},
    // a FIFO at the entry's place must not hold the pass
    Attack{"FifoAtTheEntry",
           [](PassFixture& f, const TempDir&) {
               ::mkfifo(QFile::encodeName(f.Local(QStringLiteral("fifo.dat"))).constData(), 0644);
               return QStringList{f.Publish(QStringLiteral("fifo.dat"), Good)};
           },
           Outcome::EntryFails},
    // a small archive that expands far past its entry's size
    Attack{"ArchiveExpandingFarPastItsEntry",
           [](PassFixture& f, const TempDir&) {
               WriteArchive(f.served.file(QStringLiteral("a.dat.7z")),
                            {{QStringLiteral("a.dat"), QByteArray(64 << 20, '\0')}});
               return QStringList{QStringLiteral("a.dat|%1|13|c").arg(Crc(Good))};
           },
           Outcome::EntryFails},
    // a malformed entry fails alone
    Attack{"MalformedEntry",
           [](PassFixture&, const TempDir&) { return QStringList{QStringLiteral("a.dat|1|c")}; },
           Outcome::EntryFails},
};

INSTANTIATE_TEST_SUITE_P(Attacks, HostileServer,
                         ::testing::Combine(::testing::ValuesIn(Attacks),
                                            ::testing::Values(Publisher::OrvanePublish,
                                                              Publisher::Independent)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    PublisherName(std::get<1>(info.param));
                         });

} // namespace
