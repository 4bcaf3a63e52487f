// A release published while players play, served as the operator's guide says: an nginx origin with
// the guide's Cache-Control rules behind nginx's proxy_cache as the content network. Launchers that
// read objects finish the release they started, a launcher after the release gets the new one through
// the cache, and the origin sees each object once however many players ask for it. The same with the
// release pushed to object storage behind the cache, with mirrors and a launcher from before objects.
#include "tests/support/child_process.h"
#include "tests/support/foreign_folder.h"
#include "tests/support/pass_support.h"
#include "tests/support/storage_server.h"
#include "tests/support/test_data.h"
#include "update/manifest/manifest.h"
#include "update/manifest/object_path.h"
#include "update/manifest/release_serials.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QProcess>

#include <gtest/gtest.h>

#include "tests/support/qt_print.h"

#include <cstdio>
#include <future>
#include <memory>
#include <numeric>
#include <vector>

using namespace orvane;
using namespace orvane::test;

namespace {

// A game folder's files by "/" path.
using Files = QMap<QString, QByteArray>;

// Three files of 96 KiB, different in every release: about a second each at the cache's rate below.
Files Numbered(quint32 release) {
    Files files;
    const QStringList paths{QStringLiteral("system/a.dll"), QStringLiteral("system/b.dll"),
                            QStringLiteral("maps/c.map")};
    for (int i = 0; i < paths.size(); ++i)
        files.insert(paths[i], Noise(96 * 1024 + i, release * 100 + quint32(i)));
    return files;
}

void WriteGame(const QString& root, const Files& files) {
    QDir(root).removeRecursively();
    for (auto it = files.begin(); it != files.end(); ++it) {
        QDir().mkpath(QFileInfo(root + it.key()).absolutePath());
        WriteFile(root + it.key(), it.value());
    }
}

// One player's launcher: a game folder and a state folder of its own, updating through `url`.
class Player : public PassFixture {
public:
    explicit Player(const QString& url, const QStringList& mirrors = {}) {
        UseUpdatesUrl(url);
        config.mirrors = mirrors;
        config.stateDir = state.file(QStringLiteral("orvane"));
        QDir().mkpath(config.stateDir);
        // one archive at a time, so that a pass lasts long enough for a release to land in it
        config.transfers.maxConnections = 1;
    }

    void Start() { session().startLaunchPass(); }
    bool Ended() const { return record.finished > 0; }
    // The list is read and its files are being checked: the gauge counts files only then.
    bool ReadTheList() const { return !record.callsStartingWith(QStringLiteral("total:")).isEmpty(); }
    bool At(const Files& files) const {
        for (auto it = files.begin(); it != files.end(); ++it) {
            if (ReadFile(Local(it.key())) != it.value())
                return false;
        }
        return true;
    }

    TempDir state;
};

class CachedRelease : public ::testing::Test {
public:
    QString CacheUrl() const { return QStringLiteral("http://127.0.0.1:%1/").arg(cache.port()); }

    // Publishes `files` as the next release into the origin's folder, as an operator does.
    void Publish(const Files& files) const {
        WriteGame(source.path(), files);
        PublishFolder(Publisher::OrvanePublish, source.path(), origin.path(),
                      {.startup = {QStringLiteral("*/*")}});
    }
    // The object paths of every entry of the origin's current manifest.
    QStringList Objects() const {
        const Manifest manifest = Manifest::parse(ReadFile(origin.file(QStringLiteral("updates.lst"))));
        QStringList paths;
        for (const FileEntry& entry : manifest.files)
            paths << QStringLiteral("/") + ArchiveSourcePath(manifest.release, entry);
        return paths;
    }
    // How often the origin answered each path, from its access log.
    QMap<QString, int> OriginRequests() const {
        QMap<QString, int> counts;
        for (const QByteArray& line : ReadFile(work.file(QStringLiteral("origin.log"))).split('\n')) {
            if (!line.isEmpty())
                ++counts[QString::fromUtf8(line.split('\t').first())];
        }
        return counts;
    }
    // Runs every player's pass to its end.
    static void WaitForAll(const std::vector<std::unique_ptr<Player>>& players) {
        ASSERT_TRUE(WaitUntil(
            [&] {
                return std::all_of(players.begin(), players.end(), [](const auto& p) { return p->Ended(); });
            },
            120000));
    }

    TempDir source;
    TempDir origin;
    TempDir work;
    // each player's connection to the cache carries about 96 KiB a second
    const ServerProcess cache{
        QStringLiteral(ORVANE_TESTS_DIR "/support/nginx_server.py"),
        {origin.path(), work.path(), QStringLiteral("--cache"), QStringLiteral("98304")}};
};

TEST_F(CachedRelease, PlayersFinishTheReleaseTheyStartedAndTheOriginServesEachObjectOnce) {
    const Files first = Numbered(1);
    const Files second = Numbered(2);
    Publish(first);
    const QStringList firstObjects = Objects();
    // the cache warmed by a player who launched before the others
    Player warm(CacheUrl());
    warm.Start();
    ASSERT_TRUE(WaitUntil([&] { return warm.Ended(); }, 60000));
    ASSERT_TRUE(warm.At(first));

    std::vector<std::unique_ptr<Player>> players;
    for (int i = 0; i < 4; ++i)
        players.push_back(std::make_unique<Player>(CacheUrl()));
    for (const auto& player : players)
        player->Start();
    // every one of them has read release 1's list before release 2 is published
    ASSERT_TRUE(WaitUntil(
        [&] {
            return std::all_of(players.begin(), players.end(),
                               [](const auto& p) { return p->ReadTheList(); });
        },
        60000));
    std::future<void> release = std::async(std::launch::async, [&] { Publish(second); });
    // two more launch while the release is being written: they may read either list
    for (int i = 0; i < 2; ++i) {
        players.push_back(std::make_unique<Player>(CacheUrl()));
        players.back()->Start();
    }
    ASSERT_TRUE(WaitUntil(
        [&] { return release.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 60000));
    release.get();
    ASSERT_TRUE(std::any_of(players.begin(), players.begin() + 4, [](const auto& p) { return !p->Ended(); }))
        << "the release landed after the passes it was meant to land in";
    const QStringList secondObjects = Objects();
    WaitForAll(players);

    int onFirst = 0;
    for (std::size_t i = 0; i < players.size(); ++i) {
        const auto& player = players[i];
        const PassResult& result = *player->record.result;
        EXPECT_TRUE(result.error.isEmpty()) << qPrintable(result.error);
        // launchers that read objects never meet a file of the other release
        EXPECT_TRUE(result.failures.isEmpty()) << qPrintable(result.failures.value(0).reason);
        EXPECT_TRUE(player->At(first) || player->At(second)) << "a mixture of the two releases";
        // those who read release 1's list before the release finish release 1
        if (i < 4) {
            EXPECT_TRUE(player->At(first)) << "player " << i;
        }
        onFirst += player->At(first) ? 1 : 0;
    }

    // a launch after the release gets it through the cache, not release 1's list
    Player later(CacheUrl());
    later.Start();
    ASSERT_TRUE(WaitUntil([&] { return later.Ended(); }, 60000));
    EXPECT_TRUE(later.record.result->error.isEmpty()) << qPrintable(later.record.result->error);
    EXPECT_TRUE(later.record.result->failures.isEmpty());
    EXPECT_TRUE(later.At(second));

    const QMap<QString, int> fromOrigin = OriginRequests();
    for (const QString& object : firstObjects + secondObjects)
        EXPECT_EQ(fromOrigin.value(object), 1) << qPrintable(object);
    for (auto it = fromOrigin.begin(); it != fromOrigin.end(); ++it) {
        EXPECT_FALSE(it.key().endsWith(QStringLiteral(".7z")) &&
                     !it.key().startsWith(QStringLiteral("/objects/")))
            << "no launcher here asks for a legacy archive: " << qPrintable(it.key());
    }
    std::printf("players: %d on release 1, %d on release 2; the origin answered %d times for %d objects\n",
                onFirst, int(players.size()) - onFirst,
                int(std::accumulate(fromOrigin.begin(), fromOrigin.end(), 0)) -
                    fromOrigin.value(QStringLiteral("/updates.lst")),
                int((firstObjects + secondObjects).size()));
    // the list is never kept without asking the origin: every launch reached it
    EXPECT_EQ(fromOrigin.value(QStringLiteral("/updates.lst")), int(players.size()) + 2);
}

// The same release pushed to object storage as the operator's guide says for it: s3rver behind nginx's
// proxy_cache, honouring the Cache-Control that push set. Among the players: one from before objects
// (it reads "<path>.7z"), and one whose update folder is down, left to its mirrors: a dead one, one that
// lags behind the release this folder has seen, and the storage itself.
class StoredRelease : public ::testing::Test {
public:
    QString CacheUrl(const QString& path = {}) const {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(cache.port()).arg(path);
    }
    QStringList Mirrors() const { return {UnreachableUrl(), staleServer.url(), storage.updatesUrl()}; }

    // Builds `files` as the next release and pushes it, as an operator does.
    void Publish(const Files& files) const {
        WriteGame(source.path(), files);
        QString output;
        ASSERT_EQ(
            RunPublisher({QStringLiteral("build"), source.path(), out.path(), QStringLiteral("--startup"),
                          QStringLiteral("**"), QStringLiteral("--level"), QStringLiteral("1"),
                          QStringLiteral("-q"), QStringLiteral("--progress"), QStringLiteral("none")},
                         output),
            0)
            << qPrintable(output);
        ASSERT_EQ(RunPublisher({QStringLiteral("push"), out.path(), QStringLiteral("s3://updates/l2"),
                                QStringLiteral("--endpoint"), storage.endpoint(),
                                QStringLiteral("--progress"), QStringLiteral("none")},
                               output),
                  0)
            << qPrintable(output);
    }
    qint64 Serial() const {
        return Manifest::parse(ReadFile(out.file(QStringLiteral("updates.lst")))).release.serial.value();
    }

    TempDir source;
    TempDir out;
    TempDir stale;
    TempDir work;
    const StorageServer storage;
    const TestHttpServer staleServer{stale.path()};
    const ServerProcess cache{
        QStringLiteral(ORVANE_TESTS_DIR "/support/nginx_server.py"),
        {storage.updatesUrl(), work.path(), QStringLiteral("--cache-of"), QStringLiteral("98304")}};
};

TEST_F(StoredRelease, PushedDuringPlayEveryPlayerEndsOnOneReleaseOrSaysWhy) {
    const Files zero = Numbered(10), first = Numbered(11), second = Numbered(12);
    Publish(zero);
    // a mirror that stopped at release 0
    ASSERT_EQ(QProcess::execute(QStringLiteral("cp"),
                                {QStringLiteral("-a"), out.path() + QStringLiteral("/."), stale.path()}),
              0);
    Publish(first);
    Player warm(CacheUrl(), Mirrors());
    warm.Start();
    ASSERT_TRUE(WaitUntil([&] { return warm.Ended(); }, 60000));
    ASSERT_TRUE(warm.At(first)) << qPrintable(warm.record.result->failures.value(0).reason);

    std::vector<std::unique_ptr<Player>> readers;
    for (int i = 0; i < 3; ++i)
        readers.push_back(std::make_unique<Player>(CacheUrl(), Mirrors()));
    Player old(CacheUrl(QStringLiteral("old/")), Mirrors());
    // its update folder is down, and it has seen release 1 from there: the lagging mirror may not
    // take it back to release 0
    Player orphan(UnreachableUrl(), Mirrors());
    ReleaseSerials(orphan.config.stateDir + QStringLiteral("/unsigned"))
        .accept(orphan.config.updatesUrl, Serial());
    for (const auto& player : readers)
        player->Start();
    old.Start();
    orphan.Start();
    ASSERT_TRUE(WaitUntil(
        [&] {
            return old.ReadTheList() && std::all_of(readers.begin(), readers.end(),
                                                    [](const auto& p) { return p->ReadTheList(); });
        },
        60000));
    std::future<void> release = std::async(std::launch::async, [&] { Publish(second); });
    ASSERT_TRUE(WaitUntil(
        [&] { return release.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 60000));
    release.get();
    ASSERT_TRUE(std::any_of(readers.begin(), readers.end(), [](const auto& p) { return !p->Ended(); }))
        << "the release landed after the passes it was meant to land in";
    ASSERT_TRUE(WaitUntil(
        [&] {
            return old.Ended() && orphan.Ended() &&
                   std::all_of(readers.begin(), readers.end(), [](const auto& p) { return p->Ended(); });
        },
        120000));

    for (const auto& player : readers) {
        const PassResult& result = *player->record.result;
        EXPECT_TRUE(result.error.isEmpty()) << qPrintable(result.error);
        EXPECT_TRUE(result.failures.isEmpty()) << qPrintable(result.failures.value(0).reason);
        EXPECT_TRUE(player->At(first)) << "a player that read objects left the release it started";
    }
    // the launcher from before objects meets the legacy archives that push replaced: it finishes on
    // one release, or it says which entries it could not bring and why
    const PassResult& legacy = *old.record.result;
    EXPECT_TRUE(legacy.error.isEmpty()) << qPrintable(legacy.error);
    if (legacy.failures.isEmpty()) {
        EXPECT_TRUE(old.At(first) || old.At(second)) << "success over a mixture of two releases";
    }
    for (const FailedEntry& failure : legacy.failures)
        EXPECT_TRUE(failure.reason.contains(QStringLiteral("SHA-256")) ||
                    failure.reason.contains(QStringLiteral("404")))
            << qPrintable(failure.reason);
    EXPECT_TRUE(ReadFile(work.file(QStringLiteral("access.log"))).contains("/old/system/a.dll.7z\t"))
        << "the old launcher never asked for a legacy archive";
    // the player whose update folder is down: not release 0 from the lagging mirror
    const PassResult& mirrored = *orphan.record.result;
    EXPECT_TRUE(mirrored.error.isEmpty()) << qPrintable(mirrored.error);
    EXPECT_TRUE(mirrored.failures.isEmpty()) << qPrintable(mirrored.failures.value(0).reason);
    EXPECT_TRUE(orphan.At(first) || orphan.At(second));
    EXPECT_GE(staleServer.requests().filter(QStringLiteral("updates.lst")).size(), 1)
        << "the lagging mirror was never asked";

    // a launch after the push gets release 2 through the cache
    Player later(CacheUrl(), Mirrors());
    later.Start();
    ASSERT_TRUE(WaitUntil([&] { return later.Ended(); }, 60000));
    EXPECT_TRUE(later.record.result->failures.isEmpty());
    EXPECT_TRUE(later.At(second));
    std::printf("the old launcher: %s; the player without its update folder: release %d\n",
                legacy.failures.isEmpty()
                    ? (old.At(first) ? "release 1" : "release 2")
                    : qPrintable(QStringLiteral("%1 entries failed").arg(legacy.failures.size())),
                orphan.At(first) ? 1 : 2);
}

} // namespace
