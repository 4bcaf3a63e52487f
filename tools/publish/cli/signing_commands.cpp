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

int RunKeygen(const QString& keyFile) {
    const SigningKey key = WriteNewKey(keyFile);
    const QString base64 = QString::fromLatin1(key.publicKey().base64());
    Print(stdout, QStringLiteral("public-key %1").arg(base64));
    Print(stdout, QStringLiteral("key-id %1").arg(QString::fromLatin1(key.publicKey().id())));
    Print(stdout, QStringLiteral("cmake -DORVANE_UPDATE_KEYS=%1").arg(base64));
    return ExitOk;
}

std::vector<SigningKey> ReadKeys(const QStringList& files, const QString& outDir) {
    if (files.count(QStringLiteral("-")) > 1)
        throw Error(QCoreApplication::translate("Sign", "Standard input can give one key only"));
    std::vector<SigningKey> keys;
    for (const QString& file : files)
        keys.push_back(ReadKey(file, outDir));
    return keys;
}

std::vector<const SigningKey*> Pointers(const std::vector<SigningKey>& keys) {
    std::vector<const SigningKey*> pointers;
    for (const SigningKey& key : keys)
        pointers.push_back(&key);
    return pointers;
}

int RunSign(const QString& outDir, const std::vector<SigningKey>& keys, std::optional<qint64> expiresIn) {
    const QString path = QDir(outDir).filePath(QString::fromLatin1(Manifest::FileName));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QCoreApplication::translate("Sign", "Cannot read %1: %2").arg(path, file.errorString()));
    Manifest manifest = Manifest::parse(file.readAll());
    file.close();
    for (const FileEntry& entry : manifest.files) {
        if (!entry.usable() || !entry.hashes)
            throw Error(
                QCoreApplication::translate("Sign", "%1 cannot be signed as it is (%2): run build again")
                    .arg(entry.key(),
                         entry.usable() ? QCoreApplication::translate("Sign", "no SHA-256") : entry.problem));
    }
    if (manifest.self && (!manifest.self->usable() || !manifest.self->hashes))
        throw Error(QCoreApplication::translate("Sign", "IAM cannot be signed as it is: run build again"));
    const std::optional<qint64> previous = manifest.release.serial;
    SignManifest(manifest, Pointers(keys), previous, expiresIn, QDateTime::currentDateTimeUtc());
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
