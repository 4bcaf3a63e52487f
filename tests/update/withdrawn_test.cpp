// Files a release no longer publishes, as a pass deletes them: only the version last published, only
// inside the game folder, never through a link, never the launcher's own files.
#include "tests/support/pass_support.h"
#include "tests/support/test_data.h"
#include "tests/support/testutil.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "tests/support/qt_print.h"

using namespace orvane;
using namespace orvane::test;

namespace {

class WithdrawnFiles : public ::testing::Test, public PassFixture {};

TEST_F(WithdrawnFiles, EachPassDeletesOnlyWhatWasPublishedAndIsUnchanged) {
    TempDir outside;
    const QByteArray published = "as published";
    WriteFile(outside.file("victim.txt"), published);
    const struct {
        const char* path; // in the game folder, "/" separators
        bool deleted;
    } files[] = {
        {"old.dat", true},      {"System/Old.DLL", true}, // another letter case than the entry
        {"changed.dat", false},                           // the player changed it
        {"kept.dat", false},                              // published again
        {"updater.ini", false},                           // the launcher's own
        {"orvane", false},                                // the running launcher
        {"new.dll", false},                               // the self entry's name
    };
    for (const auto& f : files)
        WriteFile(Local(QString::fromUtf8(f.path)), published);
    WriteFile(Local(QStringLiteral("changed.dat")), "changed by the player");
    // links the launcher did not make: to a file outside, and a folder leading outside
    if (!MakeSymbolicLink(outside.file("victim.txt"), Local(QStringLiteral("link.dat"))) ||
        !MakeSymbolicLink(outside.path(), Local(QStringLiteral("linked"))))
        GTEST_SKIP() << NoSymbolicLinks;
    QDir().mkpath(Local(QStringLiteral("folder.dat")));

    const QString crc = Crc(published);
    QStringList removed;
    for (const char* path :
         {"old.dat", "system\\old.dll", "changed.dat", "kept.dat", "updater.ini", "orvane", "new.dll",
          "link.dat", "linked\\victim.txt", "folder.dat", "..\\victim.txt", "never-there.dat"})
        removed.append(QStringLiteral("R%1=%2|%3").arg(removed.size() + 1).arg(QString::fromUtf8(path), crc));
    WriteManifest({Publish(QStringLiteral("kept.dat"), published, u'n')},
                  QStringLiteral("[self]\nIAM=new.dll|1|1\n[removed]\n") + removed.join(u'\n') + u'\n');
    const PassResult result = RunLaunchPass();
    EXPECT_TRUE(result.error.isEmpty()) << result.error.toStdString();

    for (const auto& f : files) {
        SCOPED_TRACE(f.path);
        EXPECT_EQ(Exists(Local(QString::fromUtf8(f.path))), !f.deleted);
    }
    EXPECT_EQ(ReadFile(Local(QStringLiteral("changed.dat"))), QByteArray("changed by the player"));
    EXPECT_EQ(ReadFile(outside.file("victim.txt")), published) << "nothing outside the game folder goes";
    EXPECT_TRUE(QFileInfo(Local(QStringLiteral("link.dat"))).isSymLink()) << "a link stays";
    EXPECT_TRUE(QFileInfo(Local(QStringLiteral("folder.dat"))).isDir());
}

// A full check deletes too (a player who never restarts the launcher after an update).
TEST_F(WithdrawnFiles, FullCheckDeletesThem) {
    WriteFile(Local(QStringLiteral("maps/gone.map")), "map");
    WriteManifest({}, QStringLiteral("[removed]\nR1=maps\\gone.map|%1\n").arg(Crc("map")));
    RunFullCheck();
    EXPECT_FALSE(Exists(Local(QStringLiteral("maps/gone.map"))));
    EXPECT_TRUE(QFileInfo(Local(QStringLiteral("maps"))).isDir()) << "folders are the player's";
}

} // namespace
