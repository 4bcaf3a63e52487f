// Signed update lists through the real passes against the loopback server: every attack of the list is
// refused or fails its entry alone, says why, and changes no game file.
#include "tests/support/archives.h"
#include "tests/support/pass_support.h"
#include "tests/support/test_data.h"
#include "tools/publish/sign/signing.h"
#include "update/crypto/sha256.h"
#include "update/manifest/manifest.h"
#include "update/manifest/release_serials.h"
#include "util/paths.h"
#include "util/run_log.h"

#include <QDir>
#include <QFile>
#include <QTimeZone>

#include <gtest/gtest.h>

#include "tests/support/qt_print.h"

#include <functional>
#include <optional>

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
    QString refusal; // the detail line of a refused list; empty when the list is used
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
    EXPECT_TRUE(LogText().contains(("manifest: refused: " + GetParam().refusal).toUtf8()))
        << LogText().constData();
    // the full check asks again and is refused again
    RunFullCheck();
    EXPECT_TRUE(GameAtRelease1());
    EXPECT_EQ(record.detail, GetParam().refusal);
}

INSTANTIATE_TEST_SUITE_P(
    Attacks, RefusedList,
    ::testing::Values(Attack{"OneByteChanged",
                             [](SignedUpdates& f) {
                                 QByteArray list = f.SignedList(10);
                                 list[list.indexOf("a.dll")] = 'b'; // system\a.dll -> system\b.dll
                                 return list;
                             },
                             NotSigned},
                      Attack{"SignedByAnotherKey",
                             [](SignedUpdates& f) { return f.SignedList(10, {&OtherKey()}); }, NotSigned},
                      Attack{"UnknownKeyId",
                             [](SignedUpdates& f) {
                                 return f.SignedList(10).replace(OurKey().publicKey().id(),
                                                                 "00112233445566ff");
                             },
                             NotSigned},
                      Attack{"SectionAppendedAfterTheSignature",
                             [](SignedUpdates& f) {
                                 return f.SignedList(10) + "[files]\r\nfcount=3\r\nF3=evil.so|1|1|c\r\n";
                             },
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
                                 return f.SignedList(10, {&OurKey()},
                                                     QDateTime::currentDateTimeUtc().addSecs(-2 * 3600));
                             },
                             Expired}),
    [](const ::testing::TestParamInfo<Attack>& info) { return info.param.name; });

class SignedPass : public SignedUpdates, public ::testing::Test {};

TEST_F(SignedPass, AGoodListUpdatesAndRecordsItsSerial) {
    Serve(SignedList(10, {&OurKey()}, QDateTime::currentDateTimeUtc().addSecs(-1800))); // within the skew
    const PassResult result = RunLaunchPass();
    EXPECT_TRUE(result.error.isEmpty() && result.failures.isEmpty());
    EXPECT_EQ(ReadFile(Local(QStringLiteral("system/a.dll"))), NewA);
    EXPECT_EQ(ReadFile(Local(QStringLiteral("maps/b.map"))), NewB);
    EXPECT_EQ(ReleaseSerials(config.stateDir).highest(config.updatesUrl), 10);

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

} // namespace
