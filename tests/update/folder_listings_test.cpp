// The folders a check lists once: an entry's file found whatever its letter case, as it is found
// without the listings, and what a killed run left beside a current file removed without following a
// link.
#include "update/pass/folder_listings.h"

#include "tests/support/pass_support.h"
#include "tests/support/testutil.h"
#include "util/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "tests/support/qt_print.h"

using namespace orvane;
using namespace orvane::test;

namespace {

FileEntry EntryAt(const QString& path) {
    FileEntry entry;
    entry.path = path;
    entry.crc = QStringLiteral("1");
    return entry;
}

// The test skips (IsSkipped() then) where the system makes no links.
void Link(const QString& target, const QString& at) {
    if (!MakeSymbolicLink(target, at))
        GTEST_SKIP() << NoSymbolicLinks;
}

TEST(FolderListings, FindTheFileAsTheCaseInsensitiveLookupDoes) {
#ifdef Q_OS_WIN
    GTEST_SKIP() << "two names that differ only in letter case are one file on Windows";
#endif
    TempDir dir;
    for (const char* file : {"System/L2.ini", "System/l2.ini", "System/Option.INI", "Maps/Текстуры/Карта.dat",
                             "file.dat", "Data/Sub/y.bin", "Top.EXE"})
        WriteFile(dir.file(QString::fromUtf8(file)), "x");
    Link(dir.file("System/Option.INI"), dir.file("System/Alias.ini"));
    Link(dir.file("System/gone.ini"), dir.file("System/Dangling.ini"));
    if (IsSkipped())
        return;
    const struct {
        const char* manifest; // as the manifest writes it
        const char* found;    // below the game folder
    } cases[] = {
        {"system\\alias.INI", "System/Alias.ini"},       // a link that leads to a file
        {"system\\dangling.ini", "System/Dangling.ini"}, // one that leads nowhere
        {"system\\option.ini", "System/Option.INI"},
        {"SYSTEM\\l2.INI", "System/L2.ini"}, // of two spellings on disk, the first in code-point order
        {"System\\l2.ini", "System/l2.ini"}, // but one with the exact case is taken as it is
        {"maps\\ТЕКСТУРЫ\\карта.DAT", "Maps/Текстуры/Карта.dat"},
        {"system\\new.ini", "System/new.ini"},          // a new file in a folder that is there
        {"none\\Deeper\\x.ini", "none/Deeper/x.ini"},   // past a name found nowhere, as given
        {"file.dat\\x", "file.dat/x"},                  // a file where a folder is expected
        {"data/SUB\\Y.BIN", "Data/Sub/y.bin"},          // either separator
        {"top.exe", "Top.EXE"},                         // at the top
        {"system\\\\option.ini", "System//Option.INI"}, // an empty name is kept, not searched
    };
    std::vector<FileEntry> entries;
    for (const auto& c : cases)
        entries.push_back(EntryAt(QString::fromUtf8(c.manifest)));
    const QString gameDir = dir.path(); // ends in "/"
    const FolderListings folders(gameDir, entries);
    for (const auto& c : cases) {
        const QString manifest = QString::fromUtf8(c.manifest);
        SCOPED_TRACE(c.manifest);
        EXPECT_EQ(folders.localFile(manifest), gameDir + QString::fromUtf8(c.found));
        EXPECT_EQ(folders.localFile(manifest), FindCaseInsensitive(JoinPath(gameDir, manifest)));
        EXPECT_EQ(folders.exists(manifest),
                  QFileInfo::exists(FindCaseInsensitive(JoinPath(gameDir, manifest))));
    }
    // the answers above include both kinds
    EXPECT_TRUE(folders.exists(QStringLiteral("maps\\ТЕКСТУРЫ\\карта.DAT")));
    EXPECT_TRUE(folders.exists(QStringLiteral("system\\alias.INI")));
    for (const char* missing :
         {"system\\new.ini", "none\\Deeper\\x.ini", "file.dat\\x", "system\\dangling.ini"})
        EXPECT_FALSE(folders.exists(QString::fromUtf8(missing))) << missing;
    // many folders, each found in another case: the listings stay whatever was listed after them
    std::vector<FileEntry> many;
    for (int i = 0; i < 80; ++i) {
        WriteFile(dir.file(QStringLiteral("Many/Dir%1/File.dat").arg(i)), "x");
        many.push_back(EntryAt(QStringLiteral("many\\dir%1\\file.DAT").arg(i)));
    }
    const FolderListings manyFolders(gameDir, many);
    for (int i = 0; i < 80; ++i)
        EXPECT_EQ(manyFolders.localFile(many[std::size_t(i)].path),
                  gameDir + QStringLiteral("Many/Dir%1/File.dat").arg(i));
    // an entry the listings were not made for is still found, by the lookup on disk
    EXPECT_EQ(folders.localFile(QStringLiteral("DATA\\sub\\Y.bin")),
              gameDir + QStringLiteral("Data/Sub/y.bin"));
}

// What a run killed part way through an entry leaves beside its file goes once the file is found
// current, in whatever case the folder and file are spelled; a working file that is a link goes as a
// link; another file's working files and the folder listed before are left alone.
TEST(FolderListings, RemoveOnlyTheWorkingFilesOfTheFileAndNeverFollowALink) {
    TempDir dir;
    TempDir outside;
    WriteFile(outside.file("victim"), "keep");
    const QString folder = dir.file(QStringLiteral("Система/"));
    WriteFile(folder + QStringLiteral("Файл.dat"), "current");
    for (const char* suffix : {".utmp", ".new.utmp", ".resume.utmp", ".patch.utmp"})
        WriteFile(folder + QStringLiteral("Файл.dat") + QString::fromLatin1(suffix), "left");
    Link(outside.file("victim"), folder + QStringLiteral("Файл.dat.patch.resume.utmp"));
    if (IsSkipped())
        return;
    WriteFile(folder + QStringLiteral("other.dat.utmp"), "another file's");
    WriteFile(folder + QStringLiteral("Файл.dat.old"), "not a working file");

    const QString gameDir = dir.path(); // ends in "/"
    const FolderListings folders(gameDir, {EntryAt(QStringLiteral("СИСТЕМА\\файл.DAT"))});
    const QString file = folders.localFile(QStringLiteral("СИСТЕМА\\файл.DAT"));
    ASSERT_EQ(file, folder + QStringLiteral("Файл.dat"));
    folders.removeWorkingFiles(file);
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name),
              QStringList({QStringLiteral("other.dat.utmp"), QStringLiteral("Файл.dat"),
                           QStringLiteral("Файл.dat.old")}));
    EXPECT_EQ(ReadFile(outside.file("victim")), QByteArray("keep"));

    // a file in a folder that was not listed: every working name is tried
    WriteFile(dir.file("elsewhere/a.dat.new.utmp"), "left");
    folders.removeWorkingFiles(dir.file("elsewhere/a.dat"));
    EXPECT_FALSE(QFileInfo::exists(dir.file("elsewhere/a.dat.new.utmp")));
}

class KilledRunLeftovers : public ::testing::Test, public PassFixture {};

// Through the launch pass: the file is current, so nothing is fetched, and what the killed run left
// goes, the link without its target.
TEST_F(KilledRunLeftovers, GoWhenTheLaunchPassFindsTheFileCurrent) {
    TempDir outside;
    WriteFile(outside.file("victim"), "keep");
    const QByteArray content = "the current file";
    WriteFile(Local(QStringLiteral("Data/Карты/Map.DAT")), content);
    WriteFile(Local(QStringLiteral("Data/Карты/Map.DAT.utmp")), "a part of its archive");
    WriteFile(Local(QStringLiteral("Data/Карты/Map.DAT.new.utmp")), "a staged copy");
    Link(outside.file("victim"), Local(QStringLiteral("Data/Карты/Map.DAT.resume.utmp")));
    if (IsSkipped())
        return;
    WriteManifest({Publish(QStringLiteral("data\\КАРТЫ\\map.dat"), content)});

    const PassResult result = RunLaunchPass();
    EXPECT_TRUE(result.error.isEmpty()) << result.error.toStdString();
    EXPECT_TRUE(result.failures.isEmpty());
    EXPECT_EQ(ArchiveRequests(), QStringList());
    EXPECT_EQ(Leftovers({QStringLiteral("Data"), QStringLiteral("Data/Карты"),
                         QStringLiteral("Data/Карты/Map.DAT")}),
              QStringList());
    EXPECT_EQ(ReadFile(outside.file("victim")), QByteArray("keep"));
}

} // namespace
