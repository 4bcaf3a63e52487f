// Signed update lists through the real passes against the loopback server: every attack of the list is
// refused or fails its entry alone, says why, and changes no game file.
#include "tests/support/archives.h"
#include "tests/support/pass_support.h"
#include "tests/support/test_data.h"
#include "tools/publish/sign/signing.h"
#include "update/crypto/sha256.h"
#include "update/manifest/key_floor.h"
#include "update/manifest/key_list.h"
#include "update/manifest/manifest.h"
#include "update/manifest/release_floor.h"
#include "update/manifest/release_serials.h"
#include "util/paths.h"
#include "util/run_log.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTimeZone>

#include <gtest/gtest.h>

#include "tests/support/qt_print.h"

#include <functional>
#include <optional>
#include <sys/stat.h>

using namespace orvane;
using namespace orvane::test;
using orvane::publish::SigningKey;

namespace {

const QByteArray OldA = "system a, release 1";
const QByteArray NewA = "system a, release 2 ...";
const QByteArray OldB = "map b, release 1";
const QByteArray NewB = "map b, release 2 .....";

const SigningKey& OurKey() {
    static const SigningKey key = SigningKey::generate();
    return key;
}
const SigningKey& OtherKey() {
    static const SigningKey key = SigningKey::generate();
    return key;
}
// keys that sign manifests once a list signed by OurKey() (the root) names them
const SigningKey& SigningA() {
    static const SigningKey key = SigningKey::generate();
    return key;
}
const SigningKey& SigningB() {
    static const SigningKey key = SigningKey::generate();
    return key;
}
// the successor OurKey() announces
const SigningKey& NextRoot() {
    static const SigningKey key = SigningKey::generate();
    return key;
}

QDateTime InDays(int days) {
    return QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() + qint64(days) * 86400,
                                         QTimeZone::utc());
}

// A game folder at release 1 and an update folder serving release 2, both start-up files, for a
// launcher that trusts OurKey().
class SignedUpdates : public PassFixture {
public:
    SignedUpdates() {
        config.updateKeys = {OurKey().publicKey()};
        config.stateDir = state.file(QStringLiteral("orvane"));
        QDir().mkpath(config.stateDir);
        log.emplace(config.stateDir, QStringLiteral("game"));
        config.log = &*log;
        QDir().mkpath(game.file(QStringLiteral("system")));
        QDir().mkpath(game.file(QStringLiteral("maps")));
        WriteFile(Local(QStringLiteral("system/a.dll")), OldA);
        WriteFile(Local(QStringLiteral("maps/b.map")), OldB);
        entries = {PublishSigned(QStringLiteral("system\\a.dll"), NewA),
                   PublishSigned(QStringLiteral("maps\\b.map"), NewB)};
    }

    // Puts the entry's archive on the server and returns its manifest line with the hashes of what was
    // served.
    FileEntry PublishSigned(const QString& path, const QByteArray& content) {
        const QString value = Publish(path, content);
        FileEntry entry = Manifest::parse(ManifestText({value})).files.at(0);
        const QByteArray archive = ReadFile(ArchiveFile(path));
        entry.hashes = SignedHashes{archive.size(), Sha256::of(archive).toHex(), Sha256::of(content).toHex(),
                                    content.size()};
        return entry;
    }
    QString ArchiveFile(const QString& path) const {
        return served.file(QString(path).replace(u'\\', u'/') + QStringLiteral(".7z"));
    }

    // The list of `entries` with release `serial`, signed by `signers`.
    QByteArray SignedList(qint64 serial, std::vector<const SigningKey*> signers = {&OurKey()},
                          std::optional<QDateTime> expires = std::nullopt) const {
        Manifest manifest;
        manifest.files = entries;
        publish::SignManifest(manifest, {}, serial - 1, std::nullopt, QDateTime::fromSecsSinceEpoch(0));
        manifest.release.expires = expires;
        const QByteArray message = Manifest::SignedMessage(manifest.unsignedText());
        for (const SigningKey* key : signers)
            manifest.signatures.push_back({key->publicKey().id(), key->sign(message)});
        return manifest.text();
    }
    // The key list with `serial` naming `listed` (each until its expiry) and announcing `next`, signed by
    // `roots`.
    static QByteArray KeyListText(qint64 serial, const std::vector<ListedKey>& listed,
                                  const std::vector<const SigningKey*>& roots = {&OurKey()},
                                  const std::vector<PublicKey>& next = {}) {
        KeyList list;
        list.serial = serial;
        list.keys = listed;
        list.nextRoots = next;
        const QByteArray message = KeyList::SignedMessage(list.unsignedText());
        for (const SigningKey* root : roots)
            list.signatures.push_back({root->publicKey().id(), root->sign(message)});
        return list.text();
    }
    void ServeKeys(const QByteArray& list) { WriteFile(served.file(QStringLiteral("updates.keys")), list); }
    bool KeyListAsked() const { return server.requests().filter(QStringLiteral("updates.keys")).size() > 0; }
    // Replaces the archive of `path` on the server by one holding `content`.
    void WriteArchiveOf(const QString& path, const QByteArray& content) {
        WriteArchive(ArchiveFile(path), {{FileNamePart(path), content}});
    }
    void Serve(const QByteArray& list) { WriteFile(served.file(QStringLiteral("updates.lst")), list); }

    QByteArray LogText() const { return ReadFile(log->path()); }
    bool GameAtRelease1() const {
        return ReadFile(Local(QStringLiteral("system/a.dll"))) == OldA &&
               ReadFile(Local(QStringLiteral("maps/b.map"))) == OldB;
    }

    TempDir state;
    std::optional<RunLog> log;
    std::vector<FileEntry> entries;
};

const QString NotSigned = QStringLiteral("The update list is not signed by this server");
const QString Older = QStringLiteral("The update list is older than one already installed");
const QString Expired = QStringLiteral("The update list has expired");

struct Attack {
    const char* name;
    // prepares the server (and anything before) and returns the list to serve
    std::function<QByteArray(SignedUpdates&)> serve;
    QString refusal;           // the detail line of a refused list; empty when the list is used
    const char* reason = "";   // what the log says of it, when the case names it
    bool keyListAsked = false; // no root signed the list: the launcher asks for updates.keys
};

void PrintTo(const Attack& attack, std::ostream* out) {
    *out << attack.name;
}

class RefusedList : public SignedUpdates, public ::testing::TestWithParam<Attack> {};

TEST_P(RefusedList, ChangesNothingKeepsPlayAndSaysWhy) {
    const QByteArray list = GetParam().serve(*this);
    Serve(list);
    const ReleaseSerials serials(config.stateDir);
    const std::optional<qint64> recorded = serials.highest(config.updatesUrl);
    const KeyListFloors keyFloors(config.stateDir, config.gameDir, config.updatesUrl);
    const std::vector<KeyListFloor> keyFloorsBefore = keyFloors.current();
    const PassResult result = RunLaunchPass();
    EXPECT_EQ(serials.highest(config.updatesUrl), recorded); // a refused list's serial is never kept
    EXPECT_TRUE(result.error.isEmpty()) << qPrintable(result.error);
    EXPECT_TRUE(GameAtRelease1());
    EXPECT_TRUE(ArchiveRequests().isEmpty()) << qPrintable(ArchiveRequests().join(u' '));
    EXPECT_FALSE(Exists(Local(QStringLiteral("updates.lst"))));
    EXPECT_EQ(Leftovers({"system", "system/a.dll", "maps", "maps/b.map"}), QStringList());
    EXPECT_FALSE(record.busy); // PLAY is offered
    EXPECT_TRUE(record.statusIsError);
    EXPECT_EQ(record.detail, GetParam().refusal);
    EXPECT_TRUE(record.detailIsError);
    EXPECT_TRUE(LogText().contains(("manifest: refused: " + GetParam().refusal + QStringLiteral(": ") +
                                    QString::fromUtf8(GetParam().reason))
                                       .toUtf8()))
        << LogText().constData();
    EXPECT_EQ(KeyListAsked(), GetParam().keyListAsked);
    // the full check asks again and is refused again
    RunFullCheck();
    EXPECT_TRUE(GameAtRelease1());
    EXPECT_EQ(record.detail, GetParam().refusal);
    EXPECT_EQ(keyFloors.current(), keyFloorsBefore); // nor a refused key list's
}

INSTANTIATE_TEST_SUITE_P(
    Attacks, RefusedList,
    ::testing::Values(
        Attack{"OneByteChanged",
               [](SignedUpdates& f) {
                   QByteArray list = f.SignedList(10);
                   list[list.indexOf("a.dll")] = 'b'; // system\a.dll -> system\b.dll
                   return list;
               },
               NotSigned},
        Attack{"SignedByAnotherKey", [](SignedUpdates& f) { return f.SignedList(10, {&OtherKey()}); },
               NotSigned, "it is signed only by unknown keys", true},
        Attack{"UnknownKeyId",
               [](SignedUpdates& f) {
                   return f.SignedList(10).replace(OurKey().publicKey().id(), "00112233445566ff");
               },
               NotSigned,
               "it is signed only by unknown keys (00112233445566ff), and the key list "
               "cannot be had",
               true},
        Attack{"SignedByAKeyTheKeyListDoesNotName",
               [](SignedUpdates& f) {
                   f.ServeKeys(f.KeyListText(100, {{SigningA().publicKey(), InDays(30)}}));
                   return f.SignedList(10, {&SigningB()});
               },
               NotSigned,
               "it is signed only by keys that neither are a root key nor are in the key "
               "list (serial 100)",
               true},
        Attack{"SignedByAKeyExpiredInTheKeyList",
               [](SignedUpdates& f) {
                   f.ServeKeys(f.KeyListText(100, {{SigningA().publicKey(), InDays(-1)}}));
                   return f.SignedList(10, {&SigningA()});
               },
               Expired, "its signing key expired by the key list (serial 100)", true},
        Attack{"KeyListSignedByAnUnknownRoot",
               [](SignedUpdates& f) {
                   f.ServeKeys(f.KeyListText(100, {{SigningA().publicKey(), InDays(30)}}, {&OtherKey()}));
                   return f.SignedList(10, {&SigningA()});
               },
               NotSigned, "the key list is signed by no root key this launcher trusts", true},
        Attack{"KeyListChangedAfterItWasSigned",
               [](SignedUpdates& f) {
                   // the root listed A; B is put in its place
                   QByteArray list = f.KeyListText(100, {{SigningA().publicKey(), InDays(30)}});
                   list.replace(SigningA().publicKey().base64(), SigningB().publicKey().base64());
                   f.ServeKeys(list);
                   return f.SignedList(10, {&SigningB()});
               },
               NotSigned, "the key list's signature by root key", true},
        Attack{"KeyListLongerThanItsBound",
               [](SignedUpdates& f) {
                   // its transfer ends at the bound: nothing of it is read
                   f.ServeKeys(f.KeyListText(100, {{SigningA().publicKey(), InDays(30)}}) +
                               QByteArray(KeyList::MaxBytes, ' '));
                   return f.SignedList(10, {&SigningA()});
               },
               NotSigned, "it is signed only by unknown keys", true},
        Attack{"OlderKeyListReplayed",
               [](SignedUpdates& f) {
                   // a list with serial 101 was accepted before
                   KeyListFloors(f.config.stateDir, {}, f.config.updatesUrl)
                       .raise({101, QByteArray(64, 'b'), {}});
                   f.ServeKeys(f.KeyListText(100, {{SigningA().publicKey(), InDays(30)}}));
                   return f.SignedList(10, {&SigningA()});
               },
               Older, "the key list's serial 100 is lower than 101, accepted before", true},
        Attack{
            "SectionAppendedAfterTheSignature",
            [](SignedUpdates& f) { return f.SignedList(10) + "[files]\r\nfcount=3\r\nF3=evil.so|1|1|c\r\n"; },
            NotSigned},
        Attack{"Unsigned",
               [](SignedUpdates& f) {
                   Manifest manifest;
                   manifest.files = f.entries;
                   return manifest.text();
               },
               NotSigned},
        Attack{"OlderAfterNewer",
               [](SignedUpdates& f) {
                   // release 2 was installed from a list with serial 20; the files went back to
                   // release 1 since (a player's own copy), and the server now offers an older
                   // list
                   ReleaseSerials(f.config.stateDir).accept(f.config.updatesUrl, 20);
                   return f.SignedList(19);
               },
               Older},
        Attack{"Expired",
               [](SignedUpdates& f) {
                   return f.SignedList(10, {&OurKey()}, QDateTime::currentDateTimeUtc().addSecs(-2 * 3600));
               },
               Expired}),
    [](const ::testing::TestParamInfo<Attack>& info) { return info.param.name; });

// A list of a million entries is refused for its signature from its bytes alone, before it is parsed.
struct HugeListCase {
    const char* name;
    bool signedByUs;    // a [signature] by our key over other bytes; else none at all
    const char* reason; // the refusal as the log records it
};

class HugeList : public SignedUpdates, public ::testing::TestWithParam<HugeListCase> {};

TEST_P(HugeList, IsRefusedForItsSignatureAlone) {
    QByteArray list = "[files]\r\nfcount=1000000\r\n";
    for (int i = 1; i <= 1000000; ++i)
        list += "F" + QByteArray::number(i) + '=' + QByteArray::number(i, 16) + "|1|1|c\r\n";
    if (GetParam().signedByUs)
        list += "[signature]\r\n" +
                Manifest::SignatureLine({OurKey().publicKey().id(), OurKey().sign("other bytes")}) + "\r\n";
    Serve(list);
    const PassResult result = RunLaunchPass(60000);
    EXPECT_TRUE(result.error.isEmpty()) << qPrintable(result.error);
    EXPECT_TRUE(GameAtRelease1());
    EXPECT_TRUE(ArchiveRequests().isEmpty());
    EXPECT_EQ(record.detail, NotSigned);
    const QByteArray log = LogText();
    const qsizetype refusal =
        log.indexOf(("manifest: refused: " + NotSigned + QStringLiteral(": ")).toUtf8());
    ASSERT_GE(refusal, 0) << log.right(2000).constData();
    EXPECT_TRUE(log.mid(refusal, log.indexOf('\n', refusal) - refusal).contains(GetParam().reason))
        << log.right(2000).constData();
}

INSTANTIATE_TEST_SUITE_P(Cases, HugeList,
                         ::testing::Values(HugeListCase{"Unsigned", false, "it carries no signature"},
                                           HugeListCase{"BadlySigned", true, "does not match the list"}),
                         [](const auto& info) { return std::string(info.param.name); });

class SignedPass : public SignedUpdates, public ::testing::Test {};

TEST_F(SignedPass, AGoodListUpdatesAndRecordsItsSerial) {
    Serve(SignedList(10, {&OurKey()}, QDateTime::currentDateTimeUtc().addSecs(-1800))); // within the skew
    const PassResult result = RunLaunchPass();
    EXPECT_TRUE(result.error.isEmpty() && result.failures.isEmpty());
    EXPECT_EQ(ReadFile(Local(QStringLiteral("system/a.dll"))), NewA);
    EXPECT_EQ(ReadFile(Local(QStringLiteral("maps/b.map"))), NewB);
    EXPECT_EQ(ReleaseSerials(config.stateDir).highest(config.updatesUrl), 10);
    EXPECT_FALSE(KeyListAsked()); // signed by the root itself: one request, as before key lists

    // the older list is refused by the next run; the manifest on disk stays the one that passed
    CloseSession();
    WriteFile(Local(QStringLiteral("updates.lst")), "kept");
    Serve(SignedList(9));
    RunLaunchPass();
    EXPECT_EQ(record.detail, Older);
    EXPECT_EQ(ReadFile(Local(QStringLiteral("updates.lst"))), "kept");
    EXPECT_EQ(ReleaseSerials(config.stateDir).highest(config.updatesUrl), 10);
}

TEST_F(SignedPass, AnArchiveFromAnotherReleaseFailsItsEntryAlone) {
    // release 1's archive under release 2's name: its CRC-32 would give it away too, its hash first
    WriteArchiveOf(QStringLiteral("system\\a.dll"), OldA);
    Serve(SignedList(10));
    const PassResult result = RunLaunchPass();
    ASSERT_EQ(result.failures.size(), 1);
    EXPECT_EQ(result.failures[0].name, QStringLiteral("a.dll"));
    EXPECT_TRUE(result.failures[0].reason.contains(QStringLiteral("SHA-256")))
        << qPrintable(result.failures[0].reason);
    EXPECT_EQ(ReadFile(Local(QStringLiteral("system/a.dll"))), OldA);
    EXPECT_EQ(ReadFile(Local(QStringLiteral("maps/b.map"))), NewB); // the pass went on
    EXPECT_EQ(Leftovers({"system", "system/a.dll", "maps", "maps/b.map"}), QStringList());
}

TEST_F(SignedPass, AFileWhoseSignedHashDiffersIsNotPutInPlace) {
    entries[0].hashes->fileSha256 = Sha256::of("something else").toHex();
    Serve(SignedList(10));
    const PassResult result = RunLaunchPass();
    ASSERT_EQ(result.failures.size(), 1);
    EXPECT_TRUE(result.failures[0].reason.contains(QStringLiteral("the file in its archive")))
        << qPrintable(result.failures[0].reason);
    EXPECT_EQ(ReadFile(Local(QStringLiteral("system/a.dll"))), OldA);
    EXPECT_EQ(Leftovers({"system", "system/a.dll", "maps", "maps/b.map"}), QStringList());
}

TEST_F(SignedPass, ABodyLongerThanTheSignedSizeIsCutAndRefused) {
    Serve(SignedList(10));
    // every archive comes with extra bytes, or without end; the manifest is served plainly
    for (const QString& fault : {QStringLiteral("a/long/100/"), QStringLiteral("a/endless/")}) {
        CloseSession();
        UseUpdatesUrl(server.url(fault));
        const PassResult result = RunLaunchPass();
        ASSERT_EQ(result.failures.size(), 2) << qPrintable(fault);
        for (const FailedEntry& failure : result.failures)
            EXPECT_TRUE(failure.reason.contains(QStringLiteral("longer"))) << qPrintable(failure.reason);
        EXPECT_TRUE(GameAtRelease1());
        EXPECT_EQ(Leftovers({"system", "system/a.dll", "maps", "maps/b.map"}), QStringList());
    }
}

TEST_F(SignedPass, EntriesWithoutHashesInASignedListAreNotFetched) {
    for (FileEntry& entry : entries)
        entry.hashes.reset();
    Serve(SignedList(10));
    const PassResult result = RunLaunchPass();
    ASSERT_EQ(result.failures.size(), 2);
    EXPECT_TRUE(result.failures[0].reason.contains(QStringLiteral("no SHA-256")));
    EXPECT_TRUE(ArchiveRequests().isEmpty());
    EXPECT_TRUE(GameAtRelease1());
}

TEST_F(SignedPass, ALauncherWithoutKeysUsesASignedListAndStillChecksItsHashes) {
    config.updateKeys.clear();
    WriteArchiveOf(QStringLiteral("maps\\b.map"), OldB);
    Serve(SignedList(10, {&OtherKey()}));
    const PassResult result = RunLaunchPass();
    EXPECT_EQ(ReadFile(Local(QStringLiteral("system/a.dll"))), NewA);
    ASSERT_EQ(result.failures.size(), 1);
    EXPECT_TRUE(result.failures[0].reason.contains(QStringLiteral("SHA-256")));
    EXPECT_FALSE(ReleaseSerials(config.stateDir).highest(config.updatesUrl)); // nothing recorded
}

// Manifests signed by signing keys that a key list signed by the root names: a stolen signing key is
// recovered from by a new list, and the root hands over to its successor.
class KeyListPass : public SignedUpdates, public ::testing::Test {
public:
    // the entries of release 1 or 2, their archives put on the server
    void Publish(const QByteArray& a, const QByteArray& b) {
        entries = {PublishSigned(QStringLiteral("system\\a.dll"), a),
                   PublishSigned(QStringLiteral("maps\\b.map"), b)};
    }
    bool AtRelease(const QByteArray& a, const QByteArray& b) const {
        return ReadFile(Local(QStringLiteral("system/a.dll"))) == a &&
               ReadFile(Local(QStringLiteral("maps/b.map"))) == b;
    }
    // one launch pass of a fresh session; its error detail line (empty when the list was used)
    QString Pass() {
        CloseSession();
        const PassResult result = RunLaunchPass();
        EXPECT_TRUE(result.error.isEmpty() && result.failures.isEmpty()) << qPrintable(result.error);
        return record.detailIsError ? record.detail : QString();
    }
    bool Logged(const QString& refusal, const QString& reason) const {
        return LogText().contains(("manifest: refused: " + refusal + QStringLiteral(": ") + reason).toUtf8());
    }
    void FreshStateFolder() {
        config.stateDir = state.file(QStringLiteral("new-orvane"));
        QDir().mkpath(config.stateDir);
        log.emplace(config.stateDir, QStringLiteral("game"));
        config.log = &*log;
    }
    QString GameKeyFloor() const { return Local(QString::fromLatin1(KeyListFloor::FileName)); }
};

TEST_F(KeyListPass, AStolenSigningKeyCountsUntilANewKeyListLeavesItOut) {
    ServeKeys(KeyListText(100, {{SigningA().publicKey(), InDays(30)}}));
    Serve(SignedList(10, {&SigningA()}));
    EXPECT_EQ(Pass(), QString());
    EXPECT_TRUE(AtRelease(NewA, NewB));
    EXPECT_TRUE(KeyListAsked());
    EXPECT_TRUE(LogText().contains("manifest: signature by key " + SigningA().publicKey().id() +
                                   " of key list 100 (root key " + OurKey().publicKey().id() +
                                   ") verified, release 10"))
        << LogText().constData();
    const std::optional<KeyListFloor> first = KeyListFloor::parse(ReadFile(GameKeyFloor()));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->serial, 100);

    // whoever stole A signs what they like, and launchers take it while the list names A
    Publish(OldA, OldB);
    Serve(SignedList(11, {&SigningA()}));
    EXPECT_EQ(Pass(), QString());
    EXPECT_TRUE(AtRelease(OldA, OldB));

    // the operator's recovery: a new list without A, a release signed by the new key B
    Publish(NewA, NewB);
    ServeKeys(KeyListText(101, {{SigningB().publicKey(), InDays(30)}}));
    Serve(SignedList(12, {&SigningB()}));
    EXPECT_EQ(Pass(), QString());
    EXPECT_TRUE(AtRelease(NewA, NewB));

    // A signs again: refused with the current list, and with the old list served again, also by a
    // launcher whose state folder is gone (the game folder keeps its floor)
    Publish(OldA, OldB);
    Serve(SignedList(13, {&SigningA()}));
    EXPECT_EQ(Pass(), NotSigned);
    EXPECT_TRUE(
        Logged(NotSigned, QStringLiteral("it is signed only by keys that neither are a root key nor are "
                                         "in the key list (serial 101)")))
        << LogText().constData();
    ServeKeys(KeyListText(100, {{SigningA().publicKey(), InDays(30)}}));
    EXPECT_EQ(Pass(), Older);
    EXPECT_TRUE(
        Logged(Older, QStringLiteral("the key list's serial 100 is lower than 101, accepted before")));
    FreshStateFolder();
    EXPECT_EQ(Pass(), Older);
    EXPECT_TRUE(
        Logged(Older, QStringLiteral("the key list's serial 100 is lower than 101, accepted before")));
    EXPECT_TRUE(AtRelease(NewA, NewB));
    EXPECT_EQ(Leftovers({"system", "system/a.dll", "maps", "maps/b.map"}), QStringList());
}

TEST_F(KeyListPass, ARootHandsOverToTheSuccessorItAnnounced) {
    const std::vector<ListedKey> listed{{SigningA().publicKey(), InDays(30)}};
    // a list signed only by the successor before any announcement is refused
    ServeKeys(KeyListText(100, listed, {&NextRoot()}));
    Serve(SignedList(10, {&SigningA()}));
    EXPECT_EQ(Pass(), NotSigned);
    EXPECT_TRUE(
        Logged(NotSigned, QStringLiteral("the key list is signed by no root key this launcher trusts")));
    EXPECT_TRUE(GameAtRelease1());

    // the current root announces it
    ServeKeys(KeyListText(101, listed, {&OurKey()}, {NextRoot().publicKey()}));
    EXPECT_EQ(Pass(), QString());
    EXPECT_TRUE(AtRelease(NewA, NewB));

    // from then on a list the successor alone signed counts, also for a manifest it signs itself
    ServeKeys(KeyListText(102, listed, {&NextRoot()}));
    Serve(SignedList(11, {&SigningA()}));
    EXPECT_EQ(Pass(), QString());
    EXPECT_TRUE(LogText().contains("(root key " + NextRoot().publicKey().id() + ") verified, release 11"));
    Serve(SignedList(12, {&NextRoot()}));
    EXPECT_EQ(Pass(), QString());

    // the game folder's floor carries the announcement to a launcher with a new state folder
    FreshStateFolder();
    ServeKeys(KeyListText(103, listed, {&NextRoot()}));
    Serve(SignedList(13, {&SigningA()}));
    EXPECT_EQ(Pass(), QString());

    // a root nobody announced is not trusted, whatever it signs
    Publish(OldA, OldB);
    ServeKeys(KeyListText(104, {{SigningB().publicKey(), InDays(30)}}, {&OtherKey()}));
    Serve(SignedList(14, {&SigningB()}));
    EXPECT_EQ(Pass(), NotSigned);
    EXPECT_TRUE(
        Logged(NotSigned, QStringLiteral("the key list is signed by no root key this launcher trusts")));
    EXPECT_TRUE(AtRelease(NewA, NewB));
}

TEST_F(KeyListPass, AnAnnouncementPlantedInTheGameFolderAddsNoRoot) {
    // a floor record in the game folder whose announcement a foreign root signed for itself
    const QByteArray planted = KeyListText(50, {}, {&OtherKey()}, {OtherKey().publicKey()});
    WriteFile(GameKeyFloor(), KeyListFloor{50, QByteArray(64, 'c'), {planted}}.text());
    ServeKeys(KeyListText(100, {{SigningB().publicKey(), InDays(30)}}, {&OtherKey()}));
    Serve(SignedList(10, {&SigningB()}));
    EXPECT_EQ(Pass(), NotSigned);
    EXPECT_TRUE(
        Logged(NotSigned, QStringLiteral("the key list is signed by no root key this launcher trusts")));
    EXPECT_TRUE(GameAtRelease1());

    // the operator's own list is taken; the record written after it no longer holds the planted list
    ServeKeys(KeyListText(100, {{SigningA().publicKey(), InDays(30)}}));
    Serve(SignedList(10, {&SigningA()}));
    EXPECT_EQ(Pass(), QString());
    const std::optional<KeyListFloor> floor = KeyListFloor::parse(ReadFile(GameKeyFloor()));
    ASSERT_TRUE(floor);
    EXPECT_EQ(floor->serial, 100);
    EXPECT_TRUE(floor->announcements.isEmpty());
}

// The game folder `dir` holds release 2's files.
bool AtRelease2(const QString& dir) {
    return ReadFile(dir + QStringLiteral("system/a.dll")) == NewA &&
           ReadFile(dir + QStringLiteral("maps/b.map")) == NewB;
}

// Every file of the game folder `from` copied into `to`, as a player copies an installed game.
void CopyGameFolder(const QString& from, const QString& to) {
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + source.mid(from.size());
        QDir().mkpath(QFileInfo(target).path());
        ASSERT_TRUE(QFile::copy(source, target)) << qPrintable(source);
    }
}

// After release 2 was accepted from a list with serial 10, the floor refuses what would take the folder
// back, wherever the state folder or the address's spelling leaves it.
class SignedFloor : public SignedUpdates {
public:
    SignedFloor() {
        accepted = SignedList(10);
        Serve(accepted);
        RunLaunchPass();
        CloseSession();
    }
    // release 1's archives, in a list signed with `serial`
    void ServeRelease1(qint64 serial) {
        entries = {PublishSigned(QStringLiteral("system\\a.dll"), OldA),
                   PublishSigned(QStringLiteral("maps\\b.map"), OldB)};
        Serve(SignedList(serial));
    }
    // a state folder as after removing the old one
    void FreshStateFolder() {
        config.stateDir = state.file(QStringLiteral("new-orvane"));
        QDir().mkpath(config.stateDir);
        log.emplace(config.stateDir, QStringLiteral("game"));
        config.log = &*log;
    }
    QString GameFloor() const { return Local(QString::fromLatin1(ReleaseFloor::FileName)); }

    QByteArray accepted;
    TempDir copy;
};

struct Rollback {
    const char* name;
    // prepares the folders and the server; returns the game folder the pass works on
    std::function<QString(SignedFloor&)> serve;
    QString refusal;
    const char* reason; // what the log says of it
};

void PrintTo(const Rollback& rollback, std::ostream* out) {
    *out << rollback.name;
}

class RefusedRollback : public SignedFloor, public ::testing::TestWithParam<Rollback> {};

TEST_P(RefusedRollback, LeavesTheFolderAtTheReleaseAcceptedAndSaysWhy) {
    ASSERT_TRUE(AtRelease2(game.path()));
    const QString dir = GetParam().serve(*this);
    config.gameDir = dir;
    const QString floorPath = dir + QString::fromLatin1(ReleaseFloor::FileName);
    // none when the case removed it: a refused list writes none
    const std::optional<QByteArray> floor =
        Exists(floorPath) ? std::optional(ReadFile(floorPath)) : std::nullopt;
    const qsizetype requested = ArchiveRequests().size();
    const PassResult result = RunLaunchPass();
    EXPECT_TRUE(result.error.isEmpty()) << qPrintable(result.error);
    EXPECT_TRUE(AtRelease2(dir));
    EXPECT_EQ(ArchiveRequests().size(), requested);
    EXPECT_EQ(Exists(floorPath) ? std::optional(ReadFile(floorPath)) : std::nullopt, floor);
    EXPECT_TRUE(record.statusIsError);
    EXPECT_EQ(record.detail, GetParam().refusal);
    EXPECT_FALSE(record.busy);
    const QByteArray line = "manifest: refused: " + GetParam().refusal.toUtf8() + ": " + GetParam().reason;
    EXPECT_TRUE(LogText().contains(line)) << LogText().constData();
}

INSTANTIATE_TEST_SUITE_P(
    Floors, RefusedRollback,
    ::testing::Values(Rollback{"StateFolderRemoved",
                               [](SignedFloor& f) {
                                   f.FreshStateFolder();
                                   f.ServeRelease1(9);
                                   return f.game.path();
                               },
                               Older, "its serial 9 is lower than 10, accepted before"},
                      Rollback{"AddressSpelledOtherwise",
                               [](SignedFloor& f) {
                                   // only the state folder's floor is left, and the address is written
                                   // another way
                                   QFile::remove(f.GameFloor());
                                   f.UseUpdatesUrl(f.server.url().replace(QStringLiteral("http://"),
                                                                          QStringLiteral("HTTP://")) +
                                                   QStringLiteral("/"));
                                   f.ServeRelease1(9);
                                   return f.game.path();
                               },
                               Older, "its serial 9 is lower than 10, accepted before"},
                      Rollback{"CopiedGameFolderWithANewStateFolder",
                               [](SignedFloor& f) {
                                   CopyGameFolder(f.game.path(), f.copy.path());
                                   f.FreshStateFolder();
                                   f.ServeRelease1(9);
                                   return f.copy.path();
                               },
                               Older, "its serial 9 is lower than 10, accepted before"},
                      Rollback{"SameSerialOtherBytes",
                               [](SignedFloor& f) {
                                   f.ServeRelease1(10);
                                   return f.game.path();
                               },
                               Older, "its serial 10 was accepted before with other content"},
                      Rollback{"SameSerialOtherBytesWithANewStateFolder",
                               [](SignedFloor& f) {
                                   f.FreshStateFolder();
                                   f.ServeRelease1(10);
                                   return f.game.path();
                               },
                               Older, "its serial 10 was accepted before with other content"},
                      Rollback{"UnsignedAfterSigned",
                               [](SignedFloor& f) {
                                   Manifest manifest;
                                   manifest.files = f.entries;
                                   f.Serve(manifest.text());
                                   return f.game.path();
                               },
                               NotSigned,
                               "it carries no signature, and signed release 10 was accepted before"}),
    [](const ::testing::TestParamInfo<Rollback>& info) { return info.param.name; });

class FloorPass : public SignedFloor, public ::testing::Test {};

TEST_F(FloorPass, TheSameSignedBytesAreTakenAgainAndBothFloorsRecordThem) {
    const std::optional<ReleaseFloor> floor = ReleaseFloor::parse(ReadFile(GameFloor()));
    ASSERT_TRUE(floor);
    EXPECT_EQ(floor->serial, 10);
    EXPECT_TRUE(floor->signedRelease);
    EXPECT_EQ(floor->sha256, Sha256::of(Manifest::parse(accepted).signature.signedMessage).toHex());
    const ReleaseFloors floors(config.stateDir, {}, config.updatesUrl);
    EXPECT_EQ(ReadFile(floors.statePath()), floor->text());
    // the player's files went back to release 1; the list accepted before is served again
    WriteFile(Local(QStringLiteral("system/a.dll")), OldA);
    WriteFile(Local(QStringLiteral("maps/b.map")), OldB);
    Serve(accepted);
    const PassResult result = RunLaunchPass();
    EXPECT_TRUE(result.error.isEmpty() && result.failures.isEmpty()) << qPrintable(record.detail);
    EXPECT_TRUE(AtRelease2(game.path()));
    EXPECT_EQ(ReadFile(GameFloor()), floor->text());
}

struct PlantedFloor {
    const char* name;
    std::function<void(const QString& floorPath, const QString& outside)> plant;
};

void PrintTo(const PlantedFloor& planted, std::ostream* out) {
    *out << planted.name;
}

class PlantedGameFloor : public SignedUpdates, public ::testing::TestWithParam<PlantedFloor> {};

TEST_P(PlantedGameFloor, IsNotFollowedAndIsReplacedByTheLaunchersOwn) {
    // outside the game folder, a floor that would refuse release 10 if it were read through the name
    const QString outside = state.file(QStringLiteral("elsewhere.floor"));
    const QByteArray high = ReleaseFloor{99, QByteArray(64, 'a'), true}.text();
    WriteFile(outside, high);
    const QString floorPath = Local(QString::fromLatin1(ReleaseFloor::FileName));
    GetParam().plant(floorPath, outside);
    Serve(SignedList(10));
    const PassResult result = RunLaunchPass();
    EXPECT_TRUE(result.error.isEmpty() && result.failures.isEmpty()) << qPrintable(record.detail);
    EXPECT_TRUE(AtRelease2(game.path()));
    EXPECT_EQ(ReadFile(outside), high);
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(floorPath).constData(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const std::optional<ReleaseFloor> floor = ReleaseFloor::parse(ReadFile(floorPath));
    ASSERT_TRUE(floor);
    EXPECT_EQ(floor->serial, 10);
}

INSTANTIATE_TEST_SUITE_P(
    Planted, PlantedGameFloor,
    ::testing::Values(PlantedFloor{"Link",
                                   [](const QString& floorPath, const QString& outside) {
                                       ASSERT_TRUE(QFile::link(outside, floorPath));
                                   }},
                      PlantedFloor{"Fifo",
                                   [](const QString& floorPath, const QString&) {
                                       ASSERT_EQ(::mkfifo(QFile::encodeName(floorPath).constData(), 0600), 0);
                                   }}),
    [](const ::testing::TestParamInfo<PlantedFloor>& info) { return info.param.name; });

} // namespace
