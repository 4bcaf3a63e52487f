// orvane-publish keygen, build --sign-key, sign and check --key as an operator runs them, with the
// signature also checked by the openssl command, independently of the project's own code.
#include "tests/support/testutil.h"
#include "update/manifest/manifest.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include "tests/support/qt_print.h"

#include <sys/stat.h>

namespace {

using namespace orvane;
using namespace orvane::test;

struct Outcome {
    int code;
    QString out;
};

Outcome RunProgram(const QString& program, const QStringList& arguments, const QByteArray& input = {}) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    process.write(input);
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(120000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    return {process.exitCode(), QString::fromUtf8(process.readAll())};
}

Outcome Publish(const QStringList& arguments, const QByteArray& input = {}) {
    return RunProgram(QStringLiteral(ORVANE_BIN_DIR "/orvane-publish"), arguments, input);
}

// The base64 public key that keygen printed.
QString PublicKeyOf(const Outcome& keygen) {
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^public-key (\\S+)$"), QRegularExpression::MultilineOption)
            .match(keygen.out);
    return match.captured(1);
}

class Signing : public ::testing::Test {
protected:
    Signing() {
        WriteFile(game.file("system/l2.exe"), "client");
        WriteFile(game.file("maps/a.map"), QByteArray(100000, 'm'));
        key = keys.file("current.pem");
        otherKey = keys.file("other.pem");
        publicKey = PublicKeyOf(Publish({"keygen", key}));
        otherPublicKey = PublicKeyOf(Publish({"keygen", otherKey}));
    }

    Manifest Served() const { return Manifest::parse(ReadFile(out.file("updates.lst"))); }

    TempDir game, out, keys;
    QString key, otherKey, publicKey, otherPublicKey;
};

TEST(Keygen, WritesAPrivateKeyForItsOwnerOnlyAndPrintsThreeLines) {
    TempDir keys;
    const QString file = keys.file("k.pem");
    const Outcome made = Publish({"keygen", file});
    ASSERT_EQ(made.code, 0) << qPrintable(made.out);
    const QStringList lines = made.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << qPrintable(made.out);
    const QString publicKey = PublicKeyOf(made);
    EXPECT_EQ(publicKey.size(), 44);
    const QByteArray raw = QByteArray::fromBase64(publicKey.toLatin1());
    EXPECT_EQ(lines[1], QStringLiteral("key-id ") +
                            QString::fromLatin1(
                                QCryptographicHash::hash(raw, QCryptographicHash::Sha256).left(8).toHex()));
    EXPECT_EQ(lines[2], QStringLiteral("cmake -DORVANE_UPDATE_KEYS=") + publicKey);

    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const QByteArray pem = ReadFile(file);
    EXPECT_TRUE(pem.startsWith("-----BEGIN PRIVATE KEY-----")) << pem.constData();
    // the same public key as openssl derives from the file
    const Outcome derived =
        RunProgram("sh", {"-c", "openssl pkey -in \"$0\" -pubout -outform DER | tail -c 32 | base64", file});
    EXPECT_EQ(derived.out.trimmed(), publicKey);

    const Outcome again = Publish({"keygen", file});
    EXPECT_EQ(again.code, 1);
    EXPECT_EQ(ReadFile(file), pem);
}

TEST_F(Signing, AnUnsignedBuildStillWritesHashesAndARelease) {
    const Outcome built = Publish({"build", game.path(), out.path()});
    ASSERT_EQ(built.code, 0) << qPrintable(built.out);
    const Manifest manifest = Served();
    EXPECT_TRUE(manifest.hasHashes);
    for (const FileEntry& entry : manifest.files)
        EXPECT_TRUE(entry.hashes) << qPrintable(entry.path);
    EXPECT_EQ(manifest.release.format, 1);
    EXPECT_GE(*manifest.release.serial, QDateTime::currentSecsSinceEpoch() - 600);
    EXPECT_FALSE(manifest.signature.present);
    EXPECT_EQ(Publish({"check", out.path()}).code, 0);
    const Outcome withKey = Publish({"check", out.path(), "--key", publicKey});
    EXPECT_EQ(withKey.code, 1);
    EXPECT_TRUE(withKey.out.contains("signature: it carries no signature")) << qPrintable(withKey.out);
}

TEST_F(Signing, BuildSignAndCheck) {
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const Outcome built = Publish({"build", game.path(), out.path(), "--sign-key", key, "--expires", "30d"});
    ASSERT_EQ(built.code, 0) << qPrintable(built.out);
    const Manifest first = Served();
    ASSERT_EQ(first.signature.signatures.size(), 1u);
    ASSERT_TRUE(first.release.serial && first.release.expires);
    EXPECT_GE(*first.release.serial, before);
    EXPECT_NEAR(double(first.release.expires->toSecsSinceEpoch()), double(before + 30 * 86400), 600);

    const Outcome good = Publish({"check", out.path(), "--key", publicKey});
    EXPECT_EQ(good.code, 0) << qPrintable(good.out);
    EXPECT_TRUE(good.out.contains("signature verified")) << qPrintable(good.out);
    const Outcome wrongKey = Publish({"check", out.path(), "--key", otherPublicKey});
    EXPECT_EQ(wrongKey.code, 1);
    EXPECT_TRUE(wrongKey.out.contains("signature: it is signed only by unknown keys"))
        << qPrintable(wrongKey.out);
    EXPECT_EQ(Publish({"check", out.path(), "--key", "not-a-key"}).code, 2);

    // renewing: a new serial, the key read from standard input, the entries as they were
    const Outcome renewed =
        Publish({"sign", out.path(), "--sign-key", "-", "--expires", "12h"}, ReadFile(key));
    ASSERT_EQ(renewed.code, 0) << qPrintable(renewed.out);
    const Manifest second = Served();
    EXPECT_GT(*second.release.serial, *first.release.serial);
    EXPECT_LT(second.release.expires->toSecsSinceEpoch(), first.release.expires->toSecsSinceEpoch());
    EXPECT_EQ(second.signature.signatures.size(), 1u);
    EXPECT_NE(second.signature.signatures[0].signature, first.signature.signatures[0].signature);
    ASSERT_EQ(second.files.size(), first.files.size());
    for (std::size_t i = 0; i < first.files.size(); ++i) {
        EXPECT_EQ(second.files[i].value, first.files[i].value);
        EXPECT_EQ(second.files[i].hashes, first.files[i].hashes);
    }

    // rotation: both keys sign, a launcher with either accepts
    ASSERT_EQ(Publish({"sign", out.path(), "--sign-key", key, "--sign-key", otherKey}).code, 0);
    EXPECT_EQ(Served().signature.signatures.size(), 2u);
    EXPECT_EQ(Publish({"check", out.path(), "--key", otherPublicKey}).code, 0);
    EXPECT_EQ(Publish({"check", out.path(), "--key", publicKey}).code, 0);
}

// No freeze by default: a signed list expires unless the operator says it never does, and check warns
// while there is still time to sign again.
TEST_F(Signing, ASignedListExpiresUnlessToldNeverAndCheckWarnsInTime) {
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    ASSERT_EQ(Publish({"build", game.path(), out.path(), "--sign-key", key}).code, 0);
    ASSERT_TRUE(Served().release.expires);
    EXPECT_NEAR(double(Served().release.expires->toSecsSinceEpoch()), double(before + 30 * 86400), 600);
    EXPECT_FALSE(Publish({"check", out.path(), "--key", publicKey}).out.contains("warning:"));

    const Outcome never = Publish({"sign", out.path(), "--sign-key", key, "--expires", "never"});
    ASSERT_EQ(never.code, 0) << qPrintable(never.out);
    EXPECT_TRUE(never.out.contains("warning: the signed list never expires")) << qPrintable(never.out);
    EXPECT_FALSE(Served().release.expires);

    ASSERT_EQ(Publish({"sign", out.path(), "--sign-key", key, "--expires", "6d"}).code, 0);
    const Outcome soon = Publish({"check", out.path(), "--key", publicKey});
    EXPECT_EQ(soon.code, 0) << qPrintable(soon.out);
    EXPECT_TRUE(soon.out.contains("warning: expiry: the list expires at")) << qPrintable(soon.out);

    // unsigned lists carry no expiry: nothing would check it
    TempDir unsignedOut;
    ASSERT_EQ(Publish({"build", game.path(), unsignedOut.path()}).code, 0);
    EXPECT_FALSE(Manifest::parse(ReadFile(unsignedOut.file("updates.lst"))).release.expires);
}

TEST_F(Signing, CheckSaysWhichCheckFailed) {
    ASSERT_EQ(Publish({"build", game.path(), out.path(), "--sign-key", key}).code, 0);
    // an archive from elsewhere under the right name
    const QByteArray archive = ReadFile(out.file("maps/a.map.7z"));
    WriteFile(out.file("maps/a.map.7z"), ReadFile(out.file("system/l2.exe.7z")));
    Outcome checked = Publish({"check", out.path(), "--key", publicKey});
    EXPECT_EQ(checked.code, 1);
    EXPECT_TRUE(
        checked.out.contains(QRegularExpression("archive maps/a.map.7z is \\d+ bytes, the signed list says")))
        << qPrintable(checked.out);
    WriteFile(out.file("maps/a.map.7z"), archive);

    // a changed byte in the list
    QByteArray list = ReadFile(out.file("updates.lst"));
    WriteFile(out.file("updates.lst"), QByteArray(list).replace("ModifyHost=0", "ModifyHost=1"));
    checked = Publish({"check", out.path(), "--key", publicKey});
    EXPECT_EQ(checked.code, 1);
    EXPECT_TRUE(checked.out.contains("does not match the list")) << qPrintable(checked.out);
    WriteFile(out.file("updates.lst"), list);
    EXPECT_EQ(Publish({"check", out.path(), "--key", publicKey}).code, 0);
}

TEST_F(Signing, AKeyInsideTheServedFolderIsRefused) {
    ASSERT_EQ(Publish({"build", game.path(), out.path()}).code, 0);
    const QByteArray list = ReadFile(out.file("updates.lst"));
    WriteFile(out.file("secret/key.pem"), ReadFile(key));
    for (const QStringList& command :
         {QStringList{"build", game.path(), out.path(), "--sign-key", out.file("secret/key.pem")},
          QStringList{"sign", out.path(), "--sign-key", out.file("secret/key.pem")}}) {
        const Outcome refused = Publish(command);
        EXPECT_EQ(refused.code, 1);
        EXPECT_TRUE(refused.out.contains("inside the update folder")) << qPrintable(refused.out);
        EXPECT_EQ(ReadFile(out.file("updates.lst")), list);
    }
    EXPECT_EQ(Publish({"sign", out.path()}).code, 2); // no key at all
}

// Roots offline, signing keys online: keys writes the list a root signs, sign needs a listed key, and
// check names the key that signed, each listed key's expiry and what is missing.
TEST_F(Signing, ARootListsTheSigningKeysAndCheckFollowsTheChain) {
    const QString signing = keys.file("signing.pem"), replacement = keys.file("replacement.pem");
    const Outcome made = Publish({"keygen", "--signing", signing});
    ASSERT_EQ(made.code, 0) << qPrintable(made.out);
    const QString signingPublic = PublicKeyOf(made);
    EXPECT_TRUE(made.out.contains("orvane-publish keys OUT_DIR --root-key ROOT.pem --add " + signingPublic))
        << qPrintable(made.out);
    const QString replacementPublic = PublicKeyOf(Publish({"keygen", "--signing", replacement}));
    const QString signingId = QString::fromLatin1(
        QCryptographicHash::hash(QByteArray::fromBase64(signingPublic.toLatin1()), QCryptographicHash::Sha256)
            .left(8)
            .toHex());

    // the file says what the key is for, and stays a PEM key any tool reads
    EXPECT_TRUE(ReadFile(signing).startsWith("Orvane signing key: ")) << ReadFile(signing).constData();
    EXPECT_EQ(RunProgram(
                  "sh", {"-c", "openssl pkey -in \"$0\" -pubout -outform DER | tail -c 32 | base64", signing})
                  .out.trimmed(),
              signingPublic);

    // a signing key without a key list: sign says what is missing
    ASSERT_EQ(Publish({"build", game.path(), out.path()}).code, 0);
    const Outcome unlisted = Publish({"sign", out.path(), "--sign-key", signing});
    EXPECT_EQ(unlisted.code, 1);
    EXPECT_TRUE(unlisted.out.contains("is a signing key, and " + out.path() + " holds no updates.keys"))
        << qPrintable(unlisted.out);
    EXPECT_FALSE(Served().signature.present);
    const Outcome listed = Publish({"keys", out.path(), "--root-key", key, "--add", signingPublic});
    ASSERT_EQ(listed.code, 0) << qPrintable(listed.out);
    EXPECT_TRUE(listed.out.contains("updates.keys: serial ")) << qPrintable(listed.out);
    EXPECT_TRUE(listed.out.contains("key " + signingId + " until ")) << qPrintable(listed.out);
    const QByteArray firstList = ReadFile(out.file("updates.keys"));

    ASSERT_EQ(Publish({"sign", out.path(), "--sign-key", signing}).code, 0);
    Outcome checked = Publish({"check", out.path(), "--key", publicKey});
    EXPECT_EQ(checked.code, 0) << qPrintable(checked.out);
    EXPECT_TRUE(checked.out.contains("signature verified (key " + signingId + " of the key list)"))
        << qPrintable(checked.out);
    EXPECT_TRUE(
        checked.out.contains(QRegularExpression("key list: serial \\d+, signed by root key [0-9a-f]{16}")))
        << qPrintable(checked.out);
    EXPECT_TRUE(checked.out.contains(
        QRegularExpression("key list: key " + signingId + " until \\S+Z, signed this manifest")))
        << qPrintable(checked.out);
    // a launcher that trusts another root refuses the whole chain
    checked = Publish({"check", out.path(), "--key", otherPublicKey});
    EXPECT_EQ(checked.code, 1);
    EXPECT_TRUE(checked.out.contains("the key list is signed by no root key this launcher trusts"))
        << qPrintable(checked.out);

    // a key the list does not name is refused before anything is written; the root itself may sign
    const QByteArray manifest = ReadFile(out.file("updates.lst"));
    Outcome refused = Publish({"sign", out.path(), "--sign-key", replacement});
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(refused.out.contains("is neither in updates.keys nor a root key that signed it"))
        << qPrintable(refused.out);
    EXPECT_TRUE(refused.out.contains("--add " + replacementPublic)) << qPrintable(refused.out);
    EXPECT_EQ(ReadFile(out.file("updates.lst")), manifest);

    // the signing key is stolen: a new list without it, a release signed by the replacement
    const Outcome recovered = Publish({"keys", out.path(), "--root-key", key, "--remove", signingId, "--add",
                                       replacementPublic, "--expires", "3d"});
    ASSERT_EQ(recovered.code, 0) << qPrintable(recovered.out);
    EXPECT_FALSE(recovered.out.contains("key " + signingId)) << qPrintable(recovered.out);
    EXPECT_TRUE(recovered.out.contains("in less than 7 days")) << qPrintable(recovered.out);
    refused = Publish({"sign", out.path(), "--sign-key", signing});
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(refused.out.contains("key " + signingId + " is neither in updates.keys"))
        << qPrintable(refused.out);
    // what the thief signed before is refused against the new list
    checked = Publish({"check", out.path(), "--key", publicKey});
    EXPECT_EQ(checked.code, 1);
    EXPECT_TRUE(checked.out.contains("neither are a root key nor are in the key list"))
        << qPrintable(checked.out);
    ASSERT_EQ(Publish({"sign", out.path(), "--sign-key", replacement}).code, 0);
    checked = Publish({"check", out.path(), "--key", publicKey});
    EXPECT_EQ(checked.code, 0) << qPrintable(checked.out);
    EXPECT_TRUE(checked.out.contains("warning: key list: key")) << qPrintable(checked.out);
    EXPECT_TRUE(checked.out.contains("in less than 7 days: list it again")) << qPrintable(checked.out);
    EXPECT_NE(ReadFile(out.file("updates.keys")), firstList);

    // a listed key needs an expiry; a removal must name a listed key
    EXPECT_EQ(
        Publish({"keys", out.path(), "--root-key", key, "--add", signingPublic, "--expires", "never"}).code,
        2);
    EXPECT_EQ(Publish({"keys", out.path(), "--root-key", key, "--remove", signingId}).code, 1);
}

// The root hands over: the old root's list names the new one; launchers that know only the old root take
// a list both sign, and check follows a list the new root alone signs only with the new root's key.
TEST_F(Signing, TheOldRootAnnouncesTheNewOne) {
    const QString next = keys.file("next-root.pem"), signing = keys.file("signing.pem");
    const QString nextPublic = PublicKeyOf(Publish({"keygen", next}));
    const QString signingPublic = PublicKeyOf(Publish({"keygen", "--signing", signing}));
    ASSERT_EQ(Publish({"build", game.path(), out.path()}).code, 0);
    const Outcome announced = Publish({"keys", out.path(), "--root-key", key, "--root-key", next, "--add",
                                       signingPublic, "--next-root", nextPublic});
    ASSERT_EQ(announced.code, 0) << qPrintable(announced.out);
    EXPECT_TRUE(announced.out.contains("next root key ")) << qPrintable(announced.out);
    ASSERT_EQ(Publish({"sign", out.path(), "--sign-key", signing}).code, 0);
    EXPECT_EQ(Publish({"check", out.path(), "--key", publicKey}).code, 0);
    EXPECT_EQ(Publish({"check", out.path(), "--key", nextPublic}).code, 0);

    ASSERT_EQ(Publish({"keys", out.path(), "--root-key", next, "--add", signingPublic}).code, 0);
    EXPECT_EQ(Publish({"check", out.path(), "--key", nextPublic}).code, 0);
    const Outcome oldOnly = Publish({"check", out.path(), "--key", publicKey});
    EXPECT_EQ(oldOnly.code, 1);
    EXPECT_TRUE(oldOnly.out.contains("signed by no root key this launcher trusts"))
        << qPrintable(oldOnly.out);
}

TEST_F(Signing, TheOpensslCommandVerifiesTheSignature) {
    ASSERT_EQ(Publish({"build", game.path(), out.path(), "--sign-key", key}).code, 0);
    const QByteArray list = ReadFile(out.file("updates.lst"));
    const qsizetype at = list.indexOf("[signature]\r\n");
    ASSERT_GT(at, 0);
    const QByteArray line = list.mid(at + 13).trimmed();
    const QByteArray signature = QByteArray::fromBase64(line.mid(line.indexOf('=') + 1));
    ASSERT_EQ(signature.size(), 64);
    // the signed bytes: the label, a zero byte, everything before the signature line
    WriteFile(keys.file("message"), QByteArray("orvane-manifest-v1", 18) + '\0' + list.left(at));
    WriteFile(keys.file("signature"), signature);
    ASSERT_EQ(RunProgram("openssl", {"pkey", "-in", key, "-pubout", "-out", keys.file("public.pem")}).code,
              0);
    const QStringList verify{"pkeyutl",
                             "-verify",
                             "-pubin",
                             "-inkey",
                             keys.file("public.pem"),
                             "-rawin",
                             "-in",
                             keys.file("message"),
                             "-sigfile",
                             keys.file("signature")};
    const Outcome verified = RunProgram("openssl", verify);
    EXPECT_EQ(verified.code, 0) << qPrintable(verified.out);
    EXPECT_TRUE(verified.out.contains("Signature Verified Successfully")) << qPrintable(verified.out);
    // one byte more and it fails
    WriteFile(keys.file("message"), ReadFile(keys.file("message")) + "\r\n");
    EXPECT_NE(RunProgram("openssl", verify).code, 0);
}

} // namespace
