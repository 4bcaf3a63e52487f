// Releases published while players play, through the real passes against loopback servers: archives
// from immutable objects, a release published during a pass, a full check long after the launch pass,
// servers in an outage and mirrors that lag behind.
#include "tests/support/archives.h"
#include "tests/support/child_process.h"
#include "tests/support/pass_support.h"
#include "tests/support/test_data.h"
#include "tools/publish/patches/patch_maker.h"
#include "tools/publish/sign/signing.h"
#include "update/crypto/sha256.h"
#include "update/manifest/kept_manifest.h"
#include "update/manifest/manifest.h"
#include "update/manifest/object_path.h"
#include "update/manifest/release_serials.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include "tests/support/qt_print.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <sys/stat.h>

using namespace orvane;
using namespace orvane::test;
using orvane::publish::SigningKey;

namespace {

const SigningKey& OurKey() {
    static const SigningKey key = SigningKey::generate();
    return key;
}

// One publication: its serial and its files (paths with "\" as the list writes them).
struct Release {
    qint64 serial = 1;
    QList<std::pair<QString, QByteArray>> files;
    QChar flag = u'c'; // every file's list
};

// Four files of about 40 KiB, different in every release.
Release Numbered(qint64 serial, QChar flag = u'c') {
    Release release{serial, {}, flag};
    const QStringList paths{QStringLiteral("system\\a.dll"), QStringLiteral("system\\b.dll"),
                            QStringLiteral("maps\\c.map"), QStringLiteral("maps\\d.map")};
    for (int i = 0; i < paths.size(); ++i)
        release.files.append({paths[i], Noise(40000 + i, quint32(serial * 100 + i))});
    return release;
}

// Writes `content` to `path` as a publisher does: beside it, then renamed over it, so a reader gets the
// old file or the new one, never a mixture.
void PutInPlace(const QString& path, const std::function<void(const QString&)>& write) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString beside = path + QStringLiteral(".new");
    write(beside);
    ASSERT_EQ(std::rename(QFile::encodeName(beside).constData(), QFile::encodeName(path).constData()), 0);
}

struct PublishOptions {
    bool objects = false;    // the archives also as immutable objects, named in [release] objects
    bool hashes = true;      // [sha256] for every entry
    bool serial = true;      // a [release] section
    bool signedList = false; // signed by OurKey()
    bool legacy = true;      // the archives at their "<path>.7z"
    std::optional<QDateTime> expires = std::nullopt; // [release] expires
};

// Publishes `release` into the update folder `root`: the archives first, the list last.
void PublishRelease(const QString& root, const Release& release, const PublishOptions& options = {}) {
    Manifest manifest;
    for (const auto& [path, content] : release.files) {
        const QString legacy =
            QDir(root).filePath(QString(path).replace(u'\\', u'/') + QStringLiteral(".7z"));
        const QString name = path.mid(path.lastIndexOf(u'\\') + 1);
        const QString built = root + QStringLiteral("/build.7z");
        WriteArchive(built, {{name, content}});
        const QByteArray archive = ReadFile(built);
        QFile::remove(built);
        FileEntry entry = Manifest::parse(ManifestText({QStringLiteral("%1|%2|%3|%4")
                                                            .arg(path, Crc(content))
                                                            .arg(archive.size())
                                                            .arg(release.flag)}))
                              .files.at(0);
        if (options.hashes)
            entry.hashes = SignedHashes{archive.size(), Sha256::of(archive).toHex(),
                                        Sha256::of(content).toHex(), content.size()};
        if (options.legacy)
            PutInPlace(legacy, [&](const QString& to) { WriteFile(to, archive); });
        if (options.objects && entry.hashes) {
            ManifestRelease objects;
            objects.objects = QStringLiteral("objects/");
            PutInPlace(root + u'/' + ArchiveSourcePath(objects, entry),
                       [&](const QString& to) { WriteFile(to, archive); });
        }
        manifest.files.push_back(entry);
    }
    if (options.serial) {
        manifest.release.format = 1;
        manifest.release.serial = release.serial;
        manifest.release.expires = options.expires;
    }
    if (options.objects)
        manifest.release.objects = QStringLiteral("objects/");
    if (options.signedList)
        manifest.signatures.push_back(
            {OurKey().publicKey().id(), OurKey().sign(Manifest::SignedMessage(manifest.unsignedText()))});
    PutInPlace(root + QStringLiteral("/updates.lst"),
               [&](const QString& to) { WriteFile(to, manifest.text()); });
}

// A game folder with a state folder, over the fixture's served update folder.
class Releases : public PassFixture {
public:
    Releases() {
        config.stateDir = state.file(QStringLiteral("orvane"));
        QDir().mkpath(config.stateDir);
    }

    // Whether every file of `release` is in the game folder exactly as published.
    bool GameAt(const Release& release) const {
        for (const auto& [path, content] : release.files) {
            if (ReadFile(Local(QString(path).replace(u'\\', u'/'))) != content)
                return false;
        }
        return true;
    }
    int ManifestRequests(const TestHttpServer& from) const {
        return int(from.requests().filter(QStringLiteral("updates.lst")).size());
    }

    TempDir state;
};

// --- archives from immutable objects

class Objects : public Releases, public ::testing::Test {};

TEST_F(Objects, EveryArchiveComesFromItsObjectAndTheLegacyPathIsNotAsked) {
    const Release release = Numbered(2);
    PublishRelease(served.path(), release, {.objects = true, .legacy = false});
    const PassResult result = RunLaunchPass();
    EXPECT_TRUE(result.failures.isEmpty()) << qPrintable(result.failures.value(0).reason);
    EXPECT_TRUE(GameAt(release));
    const QStringList archives = ArchiveRequests();
    ASSERT_EQ(archives.size(), release.files.size());
    for (const QString& path : archives)
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^/objects/([0-9a-f]{2})/\\1[0-9a-f]{62}\\.7z$"))
                        .match(path)
                        .hasMatch())
            << qPrintable(path);
}

TEST_F(Objects, AnObjectMissingFromTheUpdateFolderComesFromAMirror) {
    const Release release = Numbered(2);
    PublishRelease(served.path(), release, {.objects = true, .legacy = false});
    TempDir mirrorFolder;
    PublishRelease(mirrorFolder.path(), release, {.objects = true, .legacy = false});
    const TestHttpServer mirror(mirrorFolder.path());
    QDir(served.file(QStringLiteral("objects"))).removeRecursively();
    config.mirrors = {mirror.url()};
    const PassResult result = RunLaunchPass();
    EXPECT_TRUE(result.failures.isEmpty()) << qPrintable(result.failures.value(0).reason);
    EXPECT_TRUE(GameAt(release));
    EXPECT_EQ(mirror.requests().filter(QStringLiteral("/objects/")).size(), release.files.size());
    EXPECT_EQ(ManifestRequests(mirror), 0) << "the update folder's list stands";
}

// Which path a pass asks for, by what the list has.
struct SourceCase {
    const char* name;
    PublishOptions options;
    bool fromObjects;
};

class ArchiveSource : public Releases, public ::testing::TestWithParam<SourceCase> {};

TEST_P(ArchiveSource, ObjectsOnlyWithTheFieldAndTheHashes) {
    const Release release = Numbered(2);
    PublishOptions options = GetParam().options;
    PublishRelease(served.path(), release, options);
    const PassResult result = RunLaunchPass();
    EXPECT_TRUE(result.failures.isEmpty()) << qPrintable(result.failures.value(0).reason);
    EXPECT_TRUE(GameAt(release));
    EXPECT_EQ(ArchiveRequests().filter(QStringLiteral("/objects/")).size(),
              GetParam().fromObjects ? release.files.size() : 0);
    EXPECT_EQ(ArchiveRequests().size(), release.files.size());
}

INSTANTIATE_TEST_SUITE_P(
    Lists, ArchiveSource,
    ::testing::Values(SourceCase{"ObjectsAndHashes", {.objects = true}, true},
                      SourceCase{"ObjectsWithoutHashes", {.objects = true, .hashes = false}, false},
                      SourceCase{"HashesWithoutObjects", {.objects = false}, false},
                      SourceCase{"SignedWithObjects", {.objects = true, .signedList = true}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// [release] objects: only a plain relative folder is used.
struct ObjectsValue {
    const char* name;
    const char* value;
    bool used;
};

class ObjectsField : public ::testing::TestWithParam<ObjectsValue> {};

TEST_P(ObjectsField, IsUsedOnlyWhenItIsAPlainRelativeFolder) {
    const QByteArray text =
        QByteArray("[files]\nfcount=0\n[release]\nformat=1\nserial=3\nobjects=") + GetParam().value + "\n";
    const Manifest manifest = Manifest::parse(text);
    EXPECT_EQ(manifest.release.objects.has_value(), GetParam().used);
    EXPECT_EQ(manifest.release.problem.isEmpty(), GetParam().used) << qPrintable(manifest.release.problem);
    if (GetParam().used) {
        EXPECT_EQ(*manifest.release.objects, QString::fromLatin1(GetParam().value));
        // written back after the serial, inside the signed part
        EXPECT_TRUE(manifest.unsignedText().contains(QByteArray("serial=3\r\nobjects=") + GetParam().value));
        EXPECT_EQ(Manifest::parse(manifest.text()).release, manifest.release);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, ObjectsField,
    ::testing::Values(
        ObjectsValue{"Objects", "objects/", true}, ObjectsValue{"Nested", "store/objects/", true},
        ObjectsValue{"NoEndingSlash", "objects", false}, ObjectsValue{"Absolute", "/objects/", false},
        ObjectsValue{"Parent", "../objects/", false}, ObjectsValue{"ParentInside", "a/../../b/", false},
        ObjectsValue{"Dot", "./", false}, ObjectsValue{"EmptyPart", "a//b/", false},
        ObjectsValue{"Backslash", "objects\\x/", false}, ObjectsValue{"Scheme", "http://evil/", false},
        ObjectsValue{"Escaped", "%2e%2e/", false}, ObjectsValue{"Query", "o?x=/", false},
        ObjectsValue{"Fragment", "o#/", false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- a release published while a pass runs

// How release N+1 is published while the pass fetches release N's archives.
struct DuringCase {
    const char* name;
    bool objects;    // both releases publish immutable objects
    bool newerWins;  // the pass ends on N+1 (else on N)
    bool dropsAFile; // N+1 moves one file elsewhere: its legacy archive is gone (404)
    int manifestFetches;
    bool deadMirror = false; // a mirror that refuses connections, asked after a legacy archive did not match
};

class ReleaseDuringPass : public Releases, public ::testing::TestWithParam<DuringCase> {};

TEST_P(ReleaseDuringPass, TheFolderEndsAsOneReleaseNeverAMixture) {
    const Release first = Numbered(1);
    Release second = Numbered(2);
    if (GetParam().dropsAFile)
        second.files[1].first = QStringLiteral("system\\b2.dll");
    const PublishOptions options{.objects = GetParam().objects};
    PublishRelease(served.path(), first, options);
    // one archive at a time, slowly, so that the next release lands between them
    config.transfers.maxConnections = 1;
    UseUpdatesUrl(server.url(QStringLiteral("a/slow/100000/")));
    if (GetParam().deadMirror)
        config.mirrors = {UnreachableUrl()};
    const int before = record.finished;
    session().startLaunchPass();
    ASSERT_TRUE(WaitUntil([&] { return !ArchiveRequests().isEmpty(); }));
    PublishRelease(served.path(), second, options);
    if (GetParam().dropsAFile)
        QFile::remove(served.file(QStringLiteral("system/b.dll.7z")));
    ASSERT_TRUE(WaitUntil([&] { return record.finished > before; }));
    const PassResult result = *record.result;

    EXPECT_TRUE(result.error.isEmpty()) << qPrintable(result.error);
    EXPECT_TRUE(result.failures.isEmpty()) << qPrintable(result.failures.value(0).reason);
    EXPECT_TRUE(GetParam().newerWins ? GameAt(second) : GameAt(first));
    EXPECT_EQ(ManifestRequests(server), GetParam().manifestFetches);
}

INSTANTIATE_TEST_SUITE_P(
    Releases, ReleaseDuringPass,
    ::testing::Values(DuringCase{"ObjectsFinishTheReleaseTheyStarted", true, false, false, 1},
                      DuringCase{"ReplacedArchivesEndOnTheNewerRelease", false, true, false, 2},
                      DuringCase{"AMovedFileEndsOnTheNewerRelease", false, true, true, 2},
                      // what the mirror says (nothing) does not hide that the archive was replaced
                      DuringCase{"ADeadMirrorStillEndsOnTheNewerRelease", false, true, false, 2, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A second release while the pass finishes on the first newer one: the list is read once more per pass
// only, so the entries that no longer match fail with their reason; the pass never reports success.
TEST_F(Objects, ASecondReleaseDuringThePassFailsItsEntriesNeverSucceeds) {
    config.transfers.maxConnections = 1;
    UseUpdatesUrl(server.url(QStringLiteral("a/slow/100000/")));
    PublishRelease(served.path(), Numbered(1));
    const int before = record.finished;
    session().startLaunchPass();
    ASSERT_TRUE(WaitUntil([&] { return !ArchiveRequests().isEmpty(); }));
    PublishRelease(served.path(), Numbered(2));
    ASSERT_TRUE(WaitUntil([&] { return ManifestRequests(server) == 2 || record.finished > before; }));
    const qsizetype fetched = ArchiveRequests().size();
    ASSERT_TRUE(WaitUntil([&] { return ArchiveRequests().size() > fetched || record.finished > before; }));
    PublishRelease(served.path(), Numbered(3));
    ASSERT_TRUE(WaitUntil([&] { return record.finished > before; }));
    const PassResult result = *record.result;

    EXPECT_EQ(ManifestRequests(server), 2);
    EXPECT_FALSE(result.failures.isEmpty()) << "the folder holds release 2 and 3 files, or fewer";
    for (const FailedEntry& failure : result.failures)
        EXPECT_FALSE(failure.reason.isEmpty()) << qPrintable(failure.name);
    EXPECT_NE(record.detail, QString()) << "the end says which files failed";
}

// An archive that does not match while the list is still the same: the list is asked for once more,
// and the entry fails; nothing reports success.
TEST_F(Objects, AMismatchWithoutANewerReleaseFailsTheEntryAfterOneMoreList) {
    const Release release = Numbered(1);
    PublishRelease(served.path(), release);
    WriteArchive(served.file(QStringLiteral("maps/c.map.7z")), {{QStringLiteral("c.map"), "another c"}});
    const PassResult result = RunLaunchPass();
    ASSERT_EQ(result.failures.size(), 1);
    EXPECT_EQ(result.failures[0].name, QStringLiteral("c.map"));
    EXPECT_EQ(ManifestRequests(server), 2);
    EXPECT_EQ(ReadFile(Local(QStringLiteral("system/a.dll"))), release.files[0].second);
}

// A full check long after the launch pass reads the list again; a recent one uses the one it has.
struct AgeCase {
    const char* name;
    int maxAgeMs;
    bool newer;
};

class FullCheckAge : public Releases, public ::testing::TestWithParam<AgeCase> {};

TEST_P(FullCheckAge, AnOldListIsFetchedAgain) {
    // files of the full check alone: the launch pass reads the list and leaves them
    const Release first = Numbered(1, u'n');
    const Release second = Numbered(2, u'n');
    config.manifestMaxAge = std::chrono::milliseconds(GetParam().maxAgeMs);
    // with objects, a list that is not read again still gives its own release
    const PublishOptions options{.objects = true};
    PublishRelease(served.path(), first, options);
    ASSERT_TRUE(RunLaunchPass().failures.isEmpty());
    ASSERT_TRUE(ArchiveRequests().isEmpty());
    PublishRelease(served.path(), second, options);
    const PassResult result = RunFullCheck();
    EXPECT_TRUE(result.failures.isEmpty());
    EXPECT_TRUE(GetParam().newer ? GameAt(second) : GameAt(first));
    EXPECT_EQ(ManifestRequests(server), GetParam().newer ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(Ages, FullCheckAge,
                         ::testing::Values(AgeCase{"Old", 0, true}, AgeCase{"Recent", 5 * 60 * 1000, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- an outage: a server answering 503 to every archive

TEST_F(Objects, AnOutageCostsTheServerAtMostTwoRequestsPerEntry) {
    Release release{1, {}};
    for (int i = 0; i < 12; ++i)
        release.files.append({QStringLiteral("data\\f%1.bin").arg(i), Noise(100 + i, quint32(i))});
    PublishRelease(served.path(), release);
    UseUpdatesUrl(server.url(QStringLiteral("a/status/503/")));
    const PassResult result = RunLaunchPass();
    ASSERT_EQ(result.failures.size(), release.files.size());
    for (const FailedEntry& failure : result.failures)
        EXPECT_TRUE(failure.reason.contains(QStringLiteral("503"))) << qPrintable(failure.reason);
    EXPECT_LE(ArchiveRequests().size(), 2 * release.files.size());
    EXPECT_GE(ArchiveRequests().size(), 3); // it was asked, and more than once
    EXPECT_EQ(ManifestRequests(server), 1);
}

// An outage that begins once the list has come: every patch and every archive then meets 503. The
// patches and the archives they fall back to are queues of their own; the server that the first of them
// found in trouble rests for all of them, so the pass asks it at most about twice per entry.
TEST_F(Objects, AnOutageAfterTheListRestsTheServerForEveryQueueOfThePass) {
    TempDir scratch;
    Release release{1, {}};
    Manifest manifest;
    for (int i = 0; i < 6; ++i) {
        const QString path = QStringLiteral("data/f%1.bin").arg(i);
        const QByteArray before = Noise(20000, quint32(i)), after = Noise(20000, quint32(100 + i));
        release.files.append({QString(path).replace(u'/', u'\\'), after});
        WriteFile(scratch.file(QStringLiteral("from")), before);
        WriteFile(scratch.file(QStringLiteral("to")), after);
        const QByteArray patch =
            publish::MakePatch(scratch.file(QStringLiteral("from")), scratch.file(QStringLiteral("to")), 1)
                .value();
        WriteFile(served.file(QStringLiteral("patches/f%1.zst").arg(i)), patch);
        QDir().mkpath(Local(QStringLiteral("data")));
        WriteFile(Local(path), before);
        PatchEntry entry;
        entry.number = i + 1;
        entry.entryKey = QStringLiteral("F%1").arg(i + 1);
        entry.sourceSha256 = Sha256::of(before).toHex();
        entry.size = patch.size();
        entry.sha256 = Sha256::of(patch).toHex();
        entry.path = QStringLiteral("patches/f%1.zst").arg(i);
        manifest.patches.push_back(entry);
    }
    PublishRelease(served.path(), release);
    Manifest published = Manifest::parse(ReadFile(served.file(QStringLiteral("updates.lst"))));
    published.patches = manifest.patches;
    WriteFile(served.file(QStringLiteral("updates.lst")), published.text());

    UseUpdatesUrl(server.url(QStringLiteral("after/1:503/")));
    const PassResult result = RunLaunchPass(40000);
    ASSERT_EQ(result.failures.size(), release.files.size());
    for (const FailedEntry& failure : result.failures)
        EXPECT_TRUE(failure.reason.contains(QStringLiteral("503"))) << qPrintable(failure.reason);
    const QStringList asked = server.requests();
    ASSERT_EQ(asked.value(0), QStringLiteral("/after/1:503/updates.lst"));
    EXPECT_LE(asked.size() - 1, 2 * release.files.size()) << qPrintable(asked.join(u' '));
    EXPECT_GE(asked.filter(QStringLiteral("/patches/")).size(), 3) << "the outage was never met";
    // the archives' queues began after the server was put down: none of them asked it
    EXPECT_EQ(ArchiveRequests(), QStringList());
    for (const auto& [path, content] : release.files)
        EXPECT_NE(ReadFile(Local(QString(path).replace(u'\\', u'/'))), content);
}

// --- mirrors that lag behind

// What a mirror is in the table below.
enum class Mirror { Dead, Slow, Stale, Good };

struct MirrorCase {
    const char* name;
    bool signedLists;
    std::vector<Mirror> mirrors;
    bool updated; // the game ends at the good release; else it stays as it was
};

class MirrorRollback : public Releases, public ::testing::TestWithParam<MirrorCase> {
public:
    MirrorRollback() {
        if (GetParam().signedLists)
            config.updateKeys = {OurKey().publicKey()};
        const PublishOptions options{.signedList = GetParam().signedLists};
        PublishRelease(staleFolder.path(), stale, options);
        PublishRelease(goodFolder.path(), good, options);
        for (const auto& [path, content] : stale.files) {
            QDir().mkpath(QFileInfo(Local(QString(path).replace(u'\\', u'/'))).absolutePath());
            WriteFile(Local(QString(path).replace(u'\\', u'/')), content);
        }
    }

    QString Url(Mirror mirror) const {
        switch (mirror) {
        case Mirror::Dead:
            return UnreachableUrl();
        case Mirror::Slow:
            return goodServer.url(QStringLiteral("slow/100000/"));
        case Mirror::Stale:
            return staleServer.url();
        case Mirror::Good:
            return goodServer.url();
        }
        return {};
    }

    const Release stale = Numbered(9);
    const Release good = Numbered(11);
    TempDir staleFolder;
    TempDir goodFolder;
    const TestHttpServer staleServer{staleFolder.path()};
    const TestHttpServer goodServer{goodFolder.path()};
};

TEST_P(MirrorRollback, AnOlderReleaseFromAMirrorIsPassedOver) {
    UseUpdatesUrl(server.url(QStringLiteral("status/503/")));
    // the player already had release 10 from the update folder
    ReleaseSerials(GetParam().signedLists ? config.stateDir : config.stateDir + QStringLiteral("/unsigned"))
        .accept(config.updatesUrl, 10);
    for (const Mirror mirror : GetParam().mirrors)
        config.mirrors << Url(mirror);
    const PassResult result = RunLaunchPass(40000);
    EXPECT_TRUE(result.failures.isEmpty()) << qPrintable(result.failures.value(0).reason);
    EXPECT_TRUE(GameAt(GetParam().updated ? good : stale));
    const bool hasStale = std::find(GetParam().mirrors.begin(), GetParam().mirrors.end(), Mirror::Stale) !=
                          GetParam().mirrors.end();
    const bool staleFirst = hasStale && GetParam().mirrors.front() != Mirror::Good;
    EXPECT_EQ(ManifestRequests(staleServer), staleFirst ? 1 : 0);
    if (!GetParam().updated) {
        EXPECT_TRUE(record.statusIsError);
        EXPECT_FALSE(Exists(Local(QStringLiteral("updates.lst"))));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Mirrors, MirrorRollback,
    ::testing::Values(MirrorCase{"SignedStaleThenGood", true, {Mirror::Stale, Mirror::Good}, true},
                      MirrorCase{
                          "SignedDeadStaleGood", true, {Mirror::Dead, Mirror::Stale, Mirror::Good}, true},
                      MirrorCase{"SignedStaleThenSlow", true, {Mirror::Stale, Mirror::Slow}, true},
                      MirrorCase{"SignedGoodFirst", true, {Mirror::Good, Mirror::Stale}, true},
                      MirrorCase{"SignedStaleOnly", true, {Mirror::Dead, Mirror::Stale}, false},
                      MirrorCase{"UnsignedStaleThenGood", false, {Mirror::Stale, Mirror::Good}, true},
                      MirrorCase{"UnsignedStaleOnly", false, {Mirror::Stale}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- a launch with nothing to do: a conditional, compressed request against a copy kept from the last

// The update folder served by nginx, which compresses for a client that asks and answers 304 to
// validators that match.
class KeptList : public Releases, public ::testing::Test {
public:
    KeptList() { UseUpdatesUrl(QStringLiteral("http://127.0.0.1:%1/").arg(nginx.port())); }

    // Status and body bytes of nginx's answers for updates.lst, once it has logged `count` of them.
    QList<std::pair<int, qint64>> ListAnswers(int count) const {
        QList<std::pair<int, qint64>> answers;
        WaitUntil(
            [&] {
                answers.clear();
                for (const QByteArray& line : ReadFile(work.file(QStringLiteral("access.log"))).split('\n')) {
                    const QList<QByteArray> fields = line.split('\t');
                    if (fields.size() == 4 && fields[0] == "/updates.lst")
                        answers.append({fields[1].toInt(), fields[3].toLongLong()});
                }
                return answers.size() >= count;
            },
            5000);
        return answers;
    }
    KeptManifest Kept() const { return KeptManifest(config.stateDir, config.updatesUrl); }
    QByteArray ServedList() const { return ReadFile(served.file(QStringLiteral("updates.lst"))); }
    // A launch of its own: the window closed after it, as a player's launcher does.
    PassResult Launch() {
        const PassResult result = RunLaunchPass();
        CloseSession();
        return result;
    }

    TempDir work;
    const ServerProcess nginx{QStringLiteral(ORVANE_TESTS_DIR "/support/nginx_server.py"),
                              {served.path(), work.path()}};
};

TEST_F(KeptList, ASecondLaunchCostsOneNotModifiedAnswer) {
    const Release release = Numbered(1);
    PublishRelease(served.path(), release);
    ASSERT_TRUE(Launch().failures.isEmpty());
    ASSERT_EQ(ListAnswers(1).size(), 1);
    EXPECT_EQ(ListAnswers(1)[0].first, 200);
    EXPECT_LT(ListAnswers(1)[0].second, ServedList().size()) << "compressed";
    const std::optional<KeptManifest::Copy> kept = Kept().load();
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->bytes, ServedList()); // decoded
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(Kept().copyPath()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const PassResult second = RunLaunchPass();
    EXPECT_TRUE(second.error.isEmpty() && second.failures.isEmpty()) << qPrintable(second.error);
    const QList<std::pair<int, qint64>> answers = ListAnswers(2);
    ASSERT_EQ(answers.size(), 2);
    EXPECT_EQ(answers[1], (std::pair<int, qint64>{304, 0}));
    EXPECT_EQ(ReadFile(Local(QStringLiteral("updates.lst"))), ServedList())
        << "written fresh in the game folder";
    EXPECT_TRUE(GameAt(release));
    EXPECT_EQ(record.status, QString());
}

TEST_F(KeptList, ANewerReleaseIsFetchedWhole) {
    PublishRelease(served.path(), Numbered(1));
    ASSERT_TRUE(Launch().failures.isEmpty());
    const Release second = Numbered(2);
    PublishRelease(served.path(), second);
    ASSERT_TRUE(Launch().failures.isEmpty());
    const QList<std::pair<int, qint64>> answers = ListAnswers(2);
    ASSERT_EQ(answers.size(), 2);
    EXPECT_EQ(answers[1].first, 200);
    EXPECT_TRUE(GameAt(second));
    EXPECT_EQ(Kept().load()->bytes, ServedList());
}

// A kept copy that cannot be trusted is not used: the request goes out without validators.
struct KeptFault {
    const char* name;
    std::function<void(KeptList&, const QString& elsewhere)> spoil;
};

class KeptCopyFaults : public KeptList, public ::testing::WithParamInterface<KeptFault> {};

TEST_P(KeptCopyFaults, AreNotUsedAndNeverWrittenThrough) {
    const Release release = Numbered(1);
    PublishRelease(served.path(), release);
    ASSERT_TRUE(Launch().failures.isEmpty());
    TempDir outside;
    const QString elsewhere = outside.file(QStringLiteral("target"));
    GetParam().spoil(*this, elsewhere);
    const QByteArray planted = Exists(elsewhere) ? ReadFile(elsewhere) : QByteArray();
    ASSERT_TRUE(RunLaunchPass().failures.isEmpty());
    const QList<std::pair<int, qint64>> answers = ListAnswers(2);
    ASSERT_EQ(answers.size(), 2);
    EXPECT_EQ(answers[1].first, 200);
    EXPECT_TRUE(GameAt(release));
    // kept again, as regular files; whatever a link pointed at is as it was
    EXPECT_EQ(Kept().load()->bytes, ServedList());
    EXPECT_EQ(Exists(elsewhere) ? ReadFile(elsewhere) : QByteArray(), planted);
    for (const QString& path : {Kept().copyPath(), Kept().recordPath()})
        EXPECT_FALSE(QFileInfo(path).isSymLink()) << qPrintable(path);
}

// `path` becomes a link to a copy of itself at `elsewhere`.
void LinkAway(const QString& path, const QString& elsewhere) {
    WriteFile(elsewhere, ReadFile(path));
    QFile::remove(path);
    ASSERT_TRUE(QFile::link(elsewhere, path));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, KeptCopyFaults,
    ::testing::Values(
        KeptFault{"CopyChanged",
                  [](KeptList& f, const QString&) {
                      QByteArray copy = ReadFile(f.Kept().copyPath());
                      copy[copy.size() / 2] = char(copy[copy.size() / 2] ^ 1);
                      WriteFile(f.Kept().copyPath(), copy);
                  }},
        KeptFault{"CopyGone", [](KeptList& f, const QString&) { QFile::remove(f.Kept().copyPath()); }},
        KeptFault{"RecordGarbage",
                  [](KeptList& f, const QString&) { WriteFile(f.Kept().recordPath(), "etag \"x\"\n"); }},
        KeptFault{"RecordALink",
                  [](KeptList& f, const QString& elsewhere) { LinkAway(f.Kept().recordPath(), elsewhere); }},
        KeptFault{"CopyALink",
                  [](KeptList& f, const QString& elsewhere) { LinkAway(f.Kept().copyPath(), elsewhere); }}),
    [](const auto& info) { return std::string(info.param.name); });

// A signed copy that has expired is not used on a 304: the whole list is asked for at once.
TEST_F(KeptList, AnExpiredSignedCopyIsNotUsed) {
    config.updateKeys = {OurKey().publicKey()};
    const Release release = Numbered(5);
    PublishRelease(served.path(), release,
                   {.signedList = true, .expires = QDateTime::currentDateTimeUtc().addDays(1)});
    ASSERT_TRUE(Launch().failures.isEmpty());
    const ManifestValidators validators = Kept().load()->validators;
    TempDir scratch;
    PublishRelease(scratch.path(), release,
                   {.signedList = true, .expires = QDateTime::currentDateTimeUtc().addSecs(-3 * 3600)});
    Kept().keep(ReadFile(scratch.file(QStringLiteral("updates.lst"))), validators.etag,
                validators.lastModified);

    const PassResult result = RunLaunchPass();
    EXPECT_TRUE(result.error.isEmpty() && result.failures.isEmpty()) << qPrintable(result.error);
    const QList<std::pair<int, qint64>> answers = ListAnswers(3);
    ASSERT_EQ(answers.size(), 3);
    EXPECT_EQ(answers[1].first, 304);
    EXPECT_EQ(answers[2].first, 200);
    EXPECT_EQ(ReadFile(Local(QStringLiteral("updates.lst"))), ServedList());
    EXPECT_EQ(Kept().load()->bytes, ServedList());
    EXPECT_TRUE(GameAt(release));
}

} // namespace
