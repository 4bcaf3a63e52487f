/*
 * Sets up a game folder against a local update server and drives an Updater's passes between them.
 * Publish only stores an archive and returns its entry; the caller hands the entries to
 * WriteManifest before running a pass. A pass that does not end throws.
 */
#include "tests/reliability/fault_fixture.h"

#include "tests/support/archives.h"
#include "tests/support/pass_support.h"
#include "util/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <signal.h>
#include <stdexcept>

namespace orvane::test {

PassFixture::PassFixture() {
    SetUpPassState(state, game.path(), server.url());
    state.SelfUpdateState = 0; // no self-update check: these passes are about the game files
    updater = std::make_unique<Updater>(state, surface);
    updater->UserAgent = QStringLiteral("orvane-test");
}

PassFixture::~PassFixture() {
    // Ends the updater while the state, surface and server it was set up with still exist.
    updater.reset();
}

QString PassFixture::Publish(const QString& path, const QByteArray& content, QChar flag) {
    const QString archive = served.file(QString(path).replace(u'\\', u'/') + QStringLiteral(".7z"));
    QDir().mkpath(QFileInfo(archive).absolutePath());
    WriteArchive(archive, {{FileNamePart(path), content}});
    // The entry keeps the path's backslashes and gives the unpacked size: "new\n" as
    // `system\l2.ini` is stored at system/l2.ini.7z and listed with size 4.
    return QStringLiteral("%1|%2|%3|%4").arg(path, Crc(content)).arg(content.size()).arg(flag);
}

void PassFixture::WriteManifest(const QStringList& entries, const QString& extra) {
    test::WriteManifest(served.file(QStringLiteral("updates.lst")), entries, extra);
}

void PassFixture::RunLaunchPass() {
    // Qualified because the member of the same name hides the free function.
    if (!test::RunLaunchPass(*updater))
        throw std::runtime_error("the launch pass did not end");
}

void PassFixture::RunFullCheck() {
    if (!test::RunFullCheck(*updater))
        throw std::runtime_error("the full check did not end");
}

QStringList PassFixture::Leftovers(const QStringList& expected) const {
    QStringList found;
    QDirIterator it(game.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = it.next().mid(game.path().size());
        // Folders count too, so `expected` needs both "system" and "system/l2.ini".
        if (!expected.contains(name) && name != QStringLiteral("updates.lst"))
            found << name;
    }
    found.sort();
    return found;
}

} // namespace orvane::test
