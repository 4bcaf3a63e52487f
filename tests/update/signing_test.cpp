// SHA-256, Ed25519 verification, the signed sections of the manifest, and the launcher's trust rules.
#include "tests/support/qt_print.h"
#include "tests/support/testutil.h"
#include "tools/publish/sign/signing.h"
#include "update/crypto/ed25519.h"
#include "update/crypto/sha256.h"
#include "update/manifest/manifest.h"
#include "update/manifest/manifest_trust.h"
#include "update/manifest/release_serials.h"
#include "update/verify/archive_hashes.h"

#include <QFile>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace orvane;
using orvane::publish::SigningKey;
using namespace orvane::test;

namespace {

QByteArray Hex(const char* text) {
    return QByteArray::fromHex(text);
}

const QByteArray HashA = QByteArray(64, 'a');
const QByteArray HashB = QByteArray(64, 'b');

TEST(Sha256, KnownDigestsWholeAndInPieces) {
    EXPECT_EQ(Sha256::of("").toHex(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Sha256::of("abc").toHex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    Sha256 pieces;
    for (const char* piece : {"a", "", "bc"})
        pieces.add(piece);
    EXPECT_EQ(pieces.finishHex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // after finish() it starts over
    pieces.add("abc");
    EXPECT_EQ(pieces.finishHex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// The hashing thread's ring is a few MiB: a stream longer than that, fed in pieces that straddle its
// blocks, comes out as the one-thread digest; one given up on ends without hashing what was queued.
TEST(BackgroundSha256, MatchesTheOneThreadDigestAcrossTheRing) {
    QByteArray stream(5 * (1 << 20) + 12345, Qt::Uninitialized);
    for (qsizetype i = 0; i < stream.size(); ++i)
        stream[i] = char((i * 7919) >> 3);
    const QByteArray expected = Sha256::of(stream).toHex();
    for (const qsizetype piece : {qsizetype(1), qsizetype(16384), qsizetype(1 << 20) + 3, stream.size()}) {
        SCOPED_TRACE(piece);
        BackgroundSha256 hash;
        const qsizetype fed = piece == 1 ? 70000 : stream.size(); // byte by byte for a block and more
        for (qsizetype at = 0; at < fed; at += piece)
            hash.add(QByteArrayView(stream).sliced(at, std::min(piece, fed - at)));
        EXPECT_EQ(hash.finishHex(), fed == stream.size() ? expected : Sha256::of(stream.left(fed)).toHex());
    }
    BackgroundSha256 empty;
    EXPECT_EQ(empty.finishHex(), Sha256::of({}).toHex());
    BackgroundSha256 abandoned;
    abandoned.add(stream);
}

TEST(Sha256, OfAFileNeverThroughALink) {
    TempDir dir;
    const QByteArray content(3 << 20, 'x'); // more than one read block
    WriteFile(dir.file("f"), content);
    EXPECT_EQ(Sha256OfFile(dir.file("f")), Sha256::of(content).toHex());
    ASSERT_EQ(
        ::symlink(QFile::encodeName(dir.file("f")).constData(), QFile::encodeName(dir.file("l")).constData()),
        0);
    EXPECT_THROW(Sha256OfFile(dir.file("l")), IoError);
    EXPECT_THROW(Sha256OfFile(dir.file("missing")), IoError);
    const std::atomic<bool> stopped{true};
    EXPECT_TRUE(Sha256OfFile(dir.file("f"), &stopped).isEmpty());
}

// RFC 8032, section 7.1, test 2: a one-byte message.
const QByteArray RfcKey = Hex("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c");
const QByteArray RfcSignature =
    Hex("92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f"
        "3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00");

// A download hashed as the transfer queue reports its pieces: in order, started over, or continued from
// a part of an earlier run that this run never saw.
TEST(DownloadDigest, KnowsTheDigestOnlyWhenEveryByteWentThrough) {
    const QByteArray body = "the archive's bytes, in three pieces";
    const QByteArray whole = Sha256::of(body).toHex();
    struct Piece {
        qint64 offset;
        qsizetype from, length;
    };
    struct Case {
        const char* name;
        std::vector<Piece> pieces;
        qint64 size;
        QByteArray expected;
    };
    const Case cases[] = {
        {"in order", {{0, 0, 10}, {10, 10, 10}, {20, 20, body.size() - 20}}, body.size(), whole},
        {"started over",
         {{0, 0, 10}, {10, 10, 5}, {0, 0, 20}, {20, 20, body.size() - 20}},
         body.size(),
         whole},
        {"continued from an earlier run", {{12, 12, body.size() - 12}}, body.size(), {}},
        {"a gap", {{0, 0, 10}, {15, 15, body.size() - 15}}, body.size(), {}},
        {"shorter than the file", {{0, 0, 10}}, body.size(), {}},
        {"an empty file", {}, 0, Sha256::of({}).toHex()},
        {"longer than expected", {{0, 0, 10}, {10, 10, body.size() - 10}}, body.size() - 1, {}},
    };
    // hashed on the transfer thread, and beside it as large archives are
    for (const qint64 backgroundFrom : {std::numeric_limits<qint64>::max(), qint64(0)}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (backgroundFrom == 0 ? ", beside" : ", on the thread"));
            DownloadDigest digest(c.size, backgroundFrom);
            for (const Piece& piece : c.pieces)
                digest.piece(piece.offset, body.constData() + piece.from, piece.length);
            EXPECT_EQ(digest.finishHex(c.size), c.expected);
        }
    }
}

TEST(Ed25519, VerifiesTheStandardsVectorAndNothingElse) {
    const std::optional<PublicKey> key = PublicKey::fromRaw(RfcKey);
    ASSERT_TRUE(key);
    EXPECT_TRUE(key->verifies(Hex("72"), RfcSignature));
    EXPECT_FALSE(key->verifies(Hex("73"), RfcSignature));
    QByteArray flipped = RfcSignature;
    flipped[10] = char(flipped[10] ^ 1);
    EXPECT_FALSE(key->verifies(Hex("72"), flipped));
    EXPECT_FALSE(key->verifies(Hex("72"), RfcSignature.left(63)));
    EXPECT_EQ(key->id(), Sha256::of(RfcKey).left(8).toHex());
    EXPECT_EQ(key->id().size(), 16);
}

TEST(Ed25519, KeysFromBase64HaveOneSpelling) {
    const QByteArray text = RfcKey.toBase64();
    ASSERT_TRUE(PublicKey::fromBase64(text));
    EXPECT_EQ(PublicKey::fromBase64(text)->raw(), RfcKey);
    for (const QByteArray& bad :
         {QByteArray(), text.left(43), text + "=", text.left(42) + "B=", // 33rd bits set
          RfcKey.left(31).toBase64(), QByteArray(" ") + text, text.toBase64()})
        EXPECT_FALSE(PublicKey::fromBase64(bad)) << bad.constData();
    EXPECT_THROW(ParsePublicKeys({QString::fromLatin1(text), QStringLiteral("nonsense")}), Error);
    EXPECT_EQ(ParsePublicKeys({QString::fromLatin1(text)}).size(), 1u);
}

// ---- the manifest's signed sections

QByteArray Lines(const QStringList& lines) {
    return (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

const QStringList PlainPart = {QStringLiteral("[files]"),
                               QStringLiteral("fcount=2"),
                               QStringLiteral("F1=system\\a.dll|111|5|c"),
                               QStringLiteral("F2=maps\\b.map|222|7|n"),
                               QStringLiteral("[self]"),
                               QStringLiteral("IAM=orvane|333|9"),
                               QStringLiteral("[misc]"),
                               QStringLiteral("ModifyHost=0")};

QStringList HashesPart() {
    const QString tail = u'|' + QString::fromLatin1(HashA) + u'|' + QString::fromLatin1(HashB);
    return {QStringLiteral("[sha256]"), QStringLiteral("F1=40") + tail, QStringLiteral("F2=41") + tail,
            QStringLiteral("IAM=42") + tail};
}

TEST(SignedManifest, NewSectionsLeaveTheOldEntriesAsTheyWere) {
    const Manifest plain = Manifest::parse(Lines(PlainPart));
    const Manifest full = Manifest::parse(
        Lines(PlainPart + HashesPart() +
              QStringList{"[release]", "format=1", "serial=7", "expires=2030-01-02T03:04:05Z", "[mirrors]",
                          "M2=https://b.example/", "M1=https://a.example/", "[signature]",
                          "ed25519.0123456789abcdef=" + QString::fromLatin1(RfcSignature.toBase64())}));
    ASSERT_EQ(full.files.size(), plain.files.size());
    for (std::size_t i = 0; i < plain.files.size(); ++i) {
        EXPECT_EQ(full.files[i].value, plain.files[i].value);
        EXPECT_EQ(full.files[i].list, plain.files[i].list);
        EXPECT_EQ(full.files[i].problem, plain.files[i].problem);
        EXPECT_FALSE(plain.files[i].hashes);
        ASSERT_TRUE(full.files[i].hashes);
        EXPECT_EQ(full.files[i].hashes->archiveSize, 40 + qint64(i));
        EXPECT_EQ(full.files[i].hashes->archiveSha256, HashA);
        EXPECT_EQ(full.files[i].hashes->fileSha256, HashB);
    }
    ASSERT_TRUE(full.self && full.self->hashes);
    EXPECT_EQ(full.self->value, plain.self->value);
    EXPECT_EQ(full.self->hashes->archiveSize, 42);
    EXPECT_EQ(full.release.format, 1);
    EXPECT_EQ(full.release.serial, 7);
    EXPECT_EQ(full.release.expires, QDateTime(QDate(2030, 1, 2), QTime(3, 4, 5), QTimeZone::utc()));
    EXPECT_EQ(full.mirrors, (QStringList{"https://a.example/", "https://b.example/"}));
    ASSERT_EQ(full.signature.signatures.size(), 1u);
    EXPECT_EQ(full.signature.signatures[0].keyId, "0123456789abcdef");
    EXPECT_EQ(full.signature.signatures[0].signature, RfcSignature);
    EXPECT_TRUE(full.signature.problem.isEmpty());
}

TEST(SignedManifest, TheSignedBytesAreEverythingBeforeTheSignatureLine) {
    const QByteArray body = Lines(PlainPart + QStringList{"[release]", "format=1", "serial=1"});
    const QByteArray line = "ed25519.0123456789abcdef=" + RfcSignature.toBase64();
    // CR LF, LF alone and blank lines after the signatures
    for (const QByteArray& tail : {"[signature]\r\n" + line + "\r\n",
                                   "[signature]\n" + line + "\n\n  \n" + line, "[signature]\r\n" + line}) {
        const Manifest manifest = Manifest::parse(body + tail);
        EXPECT_TRUE(manifest.signature.present);
        EXPECT_EQ(manifest.signature.signedMessage, QByteArray("orvane-manifest-v1\0", 19) + body);
        EXPECT_TRUE(manifest.signature.problem.isEmpty()) << qPrintable(manifest.signature.problem);
        EXPECT_FALSE(manifest.signature.signatures.empty());
    }
    EXPECT_FALSE(Manifest::parse(body).signature.present);
}

TEST(SignedManifest, AnythingButSignaturesAfterTheSignatureLineIsAProblem) {
    const QByteArray body = Lines(PlainPart);
    const QByteArray good = "ed25519.0123456789abcdef=" + RfcSignature.toBase64();
    const QByteArray cases[] = {
        "[files]\r\nF3=evil|1|1|c",
        "ed25519.0123456789ABCDEF=" + RfcSignature.toBase64(),          // upper-case id
        "ed25519.0123456789abcde=" + RfcSignature.toBase64(),           // short id
        "ed25519.0123456789abcdef=" + RfcSignature.left(63).toBase64(), // short signature
        "rsa.0123456789abcdef=" + RfcSignature.toBase64(),
        " " + good, // not as written
        "[signature]",
    };
    for (const QByteArray& extra : cases) {
        const Manifest manifest = Manifest::parse(body + "[signature]\r\n" + good + "\r\n" + extra + "\r\n");
        EXPECT_FALSE(manifest.signature.problem.isEmpty()) << extra.constData();
    }
}

TEST(SignedManifest, BadValuesAreReportedNotGuessed) {
    const Manifest manifest = Manifest::parse(
        Lines(PlainPart +
              QStringList{"[sha256]",
                          "F1=40|" + QString::fromLatin1(HashA.toUpper()) + u'|' + QString::fromLatin1(HashB),
                          "IAM=x|" + QString::fromLatin1(HashA) + u'|' + QString::fromLatin1(HashB),
                          "[release]", "format=one", "serial=-3", "expires=2030-01-02 03:04:05"}));
    EXPECT_FALSE(manifest.files[0].hashes);
    EXPECT_FALSE(manifest.files[0].hashesProblem.isEmpty());
    EXPECT_NE(manifest.files[1].hashesProblem.indexOf(QStringLiteral("no F2")), -1)
        << qPrintable(manifest.files[1].hashesProblem);
    EXPECT_FALSE(manifest.self->hashes);
    EXPECT_FALSE(manifest.release.format || manifest.release.serial || manifest.release.expires);
    for (const char* field : {"format", "serial", "expires"})
        EXPECT_NE(manifest.release.problem.indexOf(QLatin1String(field)), -1)
            << qPrintable(manifest.release.problem);
}

TEST(SignedManifest, TheWriterReadsBack) {
    Manifest manifest = Manifest::parse(Lines(PlainPart + HashesPart()));
    manifest.release.format = 1;
    manifest.release.serial = 1797400000;
    manifest.release.expires = QDateTime(QDate(2031, 5, 6), QTime(7, 8, 9), QTimeZone::utc());
    manifest.mirrors = {QStringLiteral("https://m1.example/l2/")};
    manifest.signatures = {{"0123456789abcdef", RfcSignature}};
    const QByteArray text = manifest.text();
    EXPECT_TRUE(text.contains("\r\nexpires=2031-05-06T07:08:09Z\r\n")) << text.constData();
    const Manifest again = Manifest::parse(text);
    EXPECT_EQ(again.release, manifest.release);
    EXPECT_EQ(again.mirrors, manifest.mirrors);
    EXPECT_EQ(again.signature.signatures, manifest.signatures);
    EXPECT_EQ(again.signature.signedMessage, Manifest::SignedMessage(manifest.unsignedText()));
    for (std::size_t i = 0; i < manifest.files.size(); ++i)
        EXPECT_EQ(again.files[i].hashes, manifest.files[i].hashes);
    EXPECT_EQ(again.self->hashes, manifest.self->hashes);
}

// ---- the launcher's trust rules

const QDateTime Now(QDate(2030, 6, 1), QTime(12, 0), QTimeZone::utc());

struct Keys {
    SigningKey current = SigningKey::generate();
    SigningKey old = SigningKey::generate();
    SigningKey other = SigningKey::generate();
};

Keys& TestKeys() {
    static Keys keys;
    return keys;
}

// A signed list with the given serial and expiry, by `signers`.
QByteArray SignedList(std::vector<const SigningKey*> signers, qint64 serial,
                      std::optional<QDateTime> expires = std::nullopt) {
    Manifest manifest = Manifest::parse(Lines(PlainPart + HashesPart()));
    publish::SignManifest(manifest, signers, serial - 1, std::nullopt, QDateTime::fromSecsSinceEpoch(0));
    manifest.release.expires = expires;
    manifest.signatures.clear();
    const QByteArray message = Manifest::SignedMessage(manifest.unsignedText());
    for (const SigningKey* key : signers)
        manifest.signatures.push_back({key->publicKey().id(), key->sign(message)});
    return manifest.text();
}

struct TrustCase {
    const char* name;
    std::function<QByteArray()> manifest;
    std::vector<const SigningKey*> trusted;
    std::optional<qint64> recorded; // the highest serial accepted before
    QString refusal;                // the player's text; empty: accepted
};

void PrintTo(const TrustCase& trustCase, std::ostream* out) {
    *out << trustCase.name;
}

class Trust : public ::testing::TestWithParam<TrustCase> {};

TEST_P(Trust, RefusesWhatTheRulesRefuse) {
    TempDir state;
    const TrustCase& c = GetParam();
    ManifestTrust trust{
        {}, state.path() + QStringLiteral("orvane"), QStringLiteral("http://updates.example/")};
    for (const SigningKey* key : c.trusted)
        trust.keys.push_back(key->publicKey());
    if (c.recorded)
        ReleaseSerials(trust.stateDir).accept(trust.updatesUrl, *c.recorded);
    const Manifest manifest = Manifest::parse(c.manifest());
    if (c.refusal.isEmpty()) {
        EXPECT_NO_THROW(VerifyManifest(manifest, trust, Now));
        return;
    }
    try {
        VerifyManifest(manifest, trust, Now);
        ADD_FAILURE() << "accepted";
    } catch (const ManifestRefused& refused) {
        EXPECT_EQ(refused.detail(), c.refusal);
        EXPECT_FALSE(refused.message().isEmpty());
    }
}

const QString NotSigned = QStringLiteral("The update list is not signed by this server");
const QString Older = QStringLiteral("The update list is older than one already installed");
const QString Expired = QStringLiteral("The update list has expired");

std::vector<const SigningKey*> Current() {
    return {&TestKeys().current};
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Trust,
    ::testing::Values(
        TrustCase{"Signed", [] { return SignedList(Current(), 10); }, Current(), std::nullopt, {}},
        TrustCase{"NoKeysTakesAnything", [] { return Lines(PlainPart); }, {}, std::nullopt, {}},
        TrustCase{"Unsigned", [] { return Lines(PlainPart + HashesPart()); }, Current(), std::nullopt,
                  NotSigned},
        TrustCase{"OneByteChanged", [] { return SignedList(Current(), 10).replace("|111|", "|112|"); },
                  Current(), std::nullopt, NotSigned},
        TrustCase{"ByAnotherKey", [] { return SignedList({&TestKeys().other}, 10); }, Current(), std::nullopt,
                  NotSigned},
        TrustCase{"RightSignatureUnderAnUnknownId",
                  [] {
                      return SignedList(Current(), 10)
                          .replace(TestKeys().current.publicKey().id(), "0000000000000000");
                  },
                  Current(), std::nullopt, NotSigned},
        TrustCase{"AnotherKeyUnderOurId",
                  [] {
                      return SignedList({&TestKeys().other}, 10)
                          .replace(TestKeys().other.publicKey().id(), TestKeys().current.publicKey().id());
                  },
                  Current(), std::nullopt, NotSigned},
        TrustCase{"SectionAfterTheSignature",
                  [] { return SignedList(Current(), 10) + "[files]\r\nF3=evil.exe|1|1|c\r\n"; }, Current(),
                  std::nullopt, NotSigned},
        TrustCase{"RotationNewKeyOnly",
                  [] {
                      return SignedList({&TestKeys().old, &TestKeys().current}, 10);
                  },
                  Current(),
                  std::nullopt,
                  {}},
        TrustCase{"RotationOldKeyOnly",
                  [] {
                      return SignedList({&TestKeys().old, &TestKeys().current}, 10);
                  },
                  {&TestKeys().old},
                  std::nullopt,
                  {}},
        TrustCase{"OneBadSignatureByAKnownKey",
                  [] {
                      QByteArray text = SignedList({&TestKeys().old, &TestKeys().current}, 10);
                      // the current key's line carries the old key's signature
                      const Manifest m = Manifest::parse(text);
                      return text.replace(m.signature.signatures[1].signature.toBase64(),
                                          m.signature.signatures[0].signature.toBase64());
                  },
                  {&TestKeys().old, &TestKeys().current},
                  std::nullopt,
                  NotSigned},
        TrustCase{"Older", [] { return SignedList(Current(), 10); }, Current(), 11, Older},
        TrustCase{"SameSerialAgain", [] { return SignedList(Current(), 10); }, Current(), 10, {}},
        TrustCase{"Expired", [] { return SignedList(Current(), 10, Now.addSecs(-3601)); }, Current(),
                  std::nullopt, Expired},
        TrustCase{"ExpiredWithinTheSkew",
                  [] { return SignedList(Current(), 10, Now.addSecs(-3599)); },
                  Current(),
                  std::nullopt,
                  {}},
        TrustCase{
            "NoRelease",
            [] {
                Manifest m = Manifest::parse(Lines(PlainPart + HashesPart()));
                const QByteArray message = Manifest::SignedMessage(m.unsignedText());
                m.signatures = {{TestKeys().current.publicKey().id(), TestKeys().current.sign(message)}};
                return m.text();
            },
            Current(), std::nullopt, NotSigned}),
    [](const ::testing::TestParamInfo<TrustCase>& info) { return info.param.name; });

TEST(ReleaseSerials, KeepsTheHighestPerAddressAndReplacesALinkInsteadOfFollowingIt) {
    TempDir state;
    const QString dir = state.file("deep/orvane");
    const ReleaseSerials serials(dir);
    const QString a = QStringLiteral("http://a.example/"), b = QStringLiteral("http://b.example/");
    EXPECT_FALSE(serials.highest(a));
    serials.accept(a, 5);
    serials.accept(a, 3);
    serials.accept(b, 9);
    EXPECT_EQ(serials.highest(a), 5);
    EXPECT_EQ(serials.highest(b), 9);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(serials.recordPath(a)).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    WriteFile(state.file("victim"), "keep");
    QFile::remove(serials.recordPath(a));
    ASSERT_EQ(::symlink(QFile::encodeName(state.file("victim")).constData(),
                        QFile::encodeName(serials.recordPath(a)).constData()),
              0);
    EXPECT_FALSE(serials.highest(a)); // a link is not read
    serials.accept(a, 6);
    EXPECT_EQ(ReadFile(state.file("victim")), "keep");
    EXPECT_EQ(serials.highest(a), 6);
}

TEST(Signing, SignedListsVerifyAndSerialsOnlyGrow) {
    const SigningKey& key = TestKeys().current;
    EXPECT_EQ(SigningKey::fromPem(key.pem()).publicKey(), key.publicKey());
    EXPECT_THROW(SigningKey::fromPem("-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n"),
                 Error);
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, QTimeZone::utc());
    EXPECT_EQ(publish::NextSerial(std::nullopt, now), 1'800'000'000);
    EXPECT_EQ(publish::NextSerial(1'700'000'000, now), 1'800'000'000);
    EXPECT_EQ(publish::NextSerial(1'900'000'000, now), 1'900'000'001);
    EXPECT_EQ(publish::ParseDuration("30d"), 30 * 86400);
    EXPECT_EQ(publish::ParseDuration("12h"), 12 * 3600);
    for (const char* bad : {"", "d", "30", "-1d", "1.5h", "3w", "0d", "+2d"})
        EXPECT_THROW(publish::ParseDuration(QString::fromLatin1(bad)), Error) << bad;
}

} // namespace
