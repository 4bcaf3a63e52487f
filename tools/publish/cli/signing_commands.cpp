/*
 * Carries out the commands that make keys, renew the signed key list and sign an existing manifest
 * again. Results are printed and failures raised as Error, so a normal return is ExitOk. Signing
 * follows a fixed order: CheckSigningKeys compares the keys with the key list in the output
 * folder, then the manifest is read and its entries checked, and it is signed and written back
 * last. A refusal by one of these checks therefore leaves the manifest on disk as it was.
 */
#include "tools/publish/cli/signing_commands.h"

#include "tools/publish/build/builder.h"
#include "tools/publish/cli/commands.h"
#include "update/manifest/manifest.h"
#include "util/errors.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>

namespace orvane::publish {

namespace {

// A key that expires sooner than this is reported, so that it is listed again in time.
constexpr qint64 KeyWarningSeconds = qint64(7) * 24 * 3600;

} // namespace

int RunKeygen(const QString& keyFile, bool signingKey) {
    // The role picks the hint printed below: a signing key has to be added to a key list by a root
    // key, while a root key's public half goes into the launcher's build configuration.
    const SigningKey key = WriteNewKey(keyFile, signingKey ? KeyRole::Signing : KeyRole::Root);
    const QString base64 = QString::fromLatin1(key.publicKey().base64());
    Print(stdout, QStringLiteral("public-key %1").arg(base64));
    Print(stdout, QStringLiteral("key-id %1").arg(QString::fromLatin1(key.publicKey().id())));
    // The public half is filled into the command, so the line can be copied once the folder and
    // root key file are put in.
    if (signingKey)
        Print(stdout, QStringLiteral("orvane-publish keys OUT_DIR --root-key ROOT.pem --add %1").arg(base64));
    else
        Print(stdout, QStringLiteral("cmake -DORVANE_UPDATE_KEYS=%1").arg(base64));
    return ExitOk;
}

int RunKeys(const QString& outDir, const std::vector<SigningKey>& roots, const KeyListChange& change,
            bool quiet) {
    // Empty when there is no list yet; NextKeyList then starts without a predecessor.
    const std::optional<KeyList> previous = ReadKeyListFile(outDir);
    // Taken once, so that the new list and the expiry warnings below are judged against the same
    // moment.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const KeyList list = NextKeyList(previous, change, Pointers(roots), now);
    const QString path = QDir(outDir).filePath(QString::fromLatin1(KeyList::FileName));
    WriteManifestFile(path, list.text());
    // Leaves after the list is written, so quiet drops the expiry warnings on stderr too, not just
    // the report.
    if (quiet)
        return ExitOk;
    QStringList signers;
    for (const ManifestSignature& signature : list.signatures)
        signers << QString::fromLatin1(signature.keyId);
    Print(stdout, QCoreApplication::translate("Sign", "signed %1: serial %2, by root keys %3")
                      .arg(path)
                      .arg(list.serial)
                      .arg(signers.join(QStringLiteral(", "))));
    for (const ListedKey& listed : list.keys) {
        Print(stdout, QCoreApplication::translate("Sign", "key %1 until %2")
                          .arg(QString::fromLatin1(listed.key.id()), ManifestTimeText(listed.expires)));
        // A key with 6 days left is reported, one with 8 is not; at exactly 7 days the two times
        // are equal and nothing is printed. The warning goes to stderr, which keeps stdout to the
        // plain report.
        if (listed.expires.addSecs(-KeyWarningSeconds) < now)
            Print(stderr,
                  QCoreApplication::translate("Sign", "warning: key %1 expires at %2, in less than 7 days")
                      .arg(QString::fromLatin1(listed.key.id()), ManifestTimeText(listed.expires)));
    }
    for (const PublicKey& root : list.nextRoots)
        Print(stdout,
              QCoreApplication::translate("Sign", "next root key %1").arg(QString::fromLatin1(root.id())));
    return ExitOk;
}

QStringList CheckSigningKeys(const QString& outDir, const std::vector<SigningKey>& keys,
                             std::optional<qint64> expiresIn) {
    const std::optional<KeyList> list = ReadKeyListFile(outDir);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QStringList warnings;
    // The first key that may not sign ends the loop with an Error, and warnings gathered for
    // earlier keys are then not returned.
    for (const SigningKey& key : keys) {
        // Handled before the general check so that the message can give the exact command for
        // listing this key. A key of another role goes on to SigningKeyProblem even without a
        // list.
        if (!list && key.role() == KeyRole::Signing)
            throw Error(QCoreApplication::translate("Sign",
                                                    "key %1 is a signing key, and %2 holds no %3: list it "
                                                    "first with orvane-publish keys OUT_DIR --root-key "
                                                    "ROOT.pem --add %4")
                            .arg(QString::fromLatin1(key.publicKey().id()), outDir,
                                 QString::fromLatin1(KeyList::FileName),
                                 QString::fromLatin1(key.publicKey().base64())));
        if (const QString problem = SigningKeyProblem(list, key.publicKey(), now); !problem.isEmpty())
            throw Error(problem);
        // Null without a list, or when the list does not hold this key. There is then no listed
        // expiry to compare, so the key passes without a warning.
        const ListedKey* listed = list ? list->find(key.publicKey().id()) : nullptr;
        if (listed == nullptr)
            continue;
        const QString id = QString::fromLatin1(listed->key.id());
        // The nearer danger is tested first, so a key gets one warning at most. Otherwise its
        // expiry is compared with the manifest's, expiresIn being seconds from now: a key with 30
        // days left is reported for a manifest of 40 days, not for one of 20. A manifest without
        // expiry outlasts any listed key, so it is reported as well.
        if (listed->expires.addSecs(-KeyWarningSeconds) < now)
            warnings << QCoreApplication::translate("Sign",
                                                    "key %1 expires at %2, in less than 7 days: list it "
                                                    "again (orvane-publish keys)")
                            .arg(id, ManifestTimeText(listed->expires));
        else if (!expiresIn || listed->expires < now.addSecs(*expiresIn))
            warnings << QCoreApplication::translate("Sign",
                                                    "key %1 expires at %2, before the manifest it signs: "
                                                    "launchers refuse the manifest from then on")
                            .arg(id, ManifestTimeText(listed->expires));
    }
    return warnings;
}

std::vector<SigningKey> ReadKeys(const QStringList& files, const QString& outDir) {
    // Refused before any key is read, since the first read of standard input would leave nothing
    // for a second.
    if (files.count(QStringLiteral("-")) > 1)
        throw Error(QCoreApplication::translate("Sign", "Standard input can give one key only"));
    std::vector<SigningKey> keys;
    for (const QString& file : files)
        keys.push_back(ReadKey(file, outDir));
    return keys;
}

// The pointers go to the elements of the caller's vector, so adding to or reordering that vector
// invalidates them.
std::vector<const SigningKey*> Pointers(const std::vector<SigningKey>& keys) {
    std::vector<const SigningKey*> pointers;
    for (const SigningKey& key : keys)
        pointers.push_back(&key);
    return pointers;
}

int RunSign(const QString& outDir, const std::vector<SigningKey>& keys, std::optional<qint64> expiresIn) {
    // Runs before the manifest is opened, so a key that may not sign stops the command first;
    // warnings are printed and signing goes on.
    for (const QString& warning : CheckSigningKeys(outDir, keys, expiresIn))
        Print(stderr, QCoreApplication::translate("Sign", "warning: %1").arg(warning));
    const QString path = QDir(outDir).filePath(QString::fromLatin1(Manifest::FileName));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QCoreApplication::translate("Sign", "Cannot read %1: %2").arg(path, file.errorString()));
    Manifest manifest = Manifest::parse(file.readAll());
    file.close();
    // Signing does not rebuild anything, so an entry with a problem or without hashes cannot be
    // mended here and stops the command before a signature is made.
    for (const FileEntry& entry : manifest.files) {
        if (!entry.usable() || !entry.hashes)
            throw Error(
                QCoreApplication::translate("Sign", "%1 cannot be signed as it is (%2): run build again")
                    .arg(entry.key(),
                         entry.usable() ? QCoreApplication::translate("Sign", "no SHA-256") : entry.problem));
    }
    // The launcher's own entry is held apart from the files, so the loop above does not cover it;
    // it may be absent.
    if (manifest.self && (!manifest.self->usable() || !manifest.self->hashes))
        throw Error(QCoreApplication::translate("Sign", "IAM cannot be signed as it is: run build again"));
    // Copied before signing, which takes the manifest by reference and sets a new serial from this
    // one; empty when the manifest had none.
    const std::optional<qint64> previous = manifest.release.serial;
    SignManifest(manifest, Pointers(keys), previous, expiresIn, QDateTime::currentDateTimeUtc());
    // The text is produced after signing, so it carries the new serial, expiry and signatures.
    WriteManifestFile(path, manifest.text());
    Print(stdout, QCoreApplication::translate("Sign", "signed %1: serial %2%3, %4 signatures")
                      .arg(path)
                      .arg(*manifest.release.serial)
                      .arg(manifest.release.expires ? QCoreApplication::translate("Sign", ", expires ") +
                                                          ManifestTimeText(*manifest.release.expires)
                                                    : QString())
                      .arg(manifest.signatures.size()));
    return ExitOk;
}

} // namespace orvane::publish
