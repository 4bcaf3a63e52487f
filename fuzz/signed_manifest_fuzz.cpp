// The signed parts of the manifest on arbitrary bytes: the signature block covers exactly the bytes
// before its line, every signature and hash read is well-formed, and the writer's text reads back the
// same hashes, release, mirrors and patches; a usable patch names a plain relative path.
#include "fuzz/fuzz_support.h"
#include "update/crypto/sha256.h"
#include "update/manifest/manifest.h"

#include <cstdlib>

namespace {

void Require(bool condition) {
    if (!condition)
        std::abort();
}

template <typename Entry> void CheckHashes(const Entry& entry) {
    if (!entry.hashes)
        return;
    Require(entry.hashesProblem.isEmpty());
    Require(entry.hashes->archiveSize >= 0);
    Require(orvane::IsSha256Hex(entry.hashes->archiveSha256) &&
            orvane::IsSha256Hex(entry.hashes->fileSha256));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const orvane::Manifest manifest = orvane::Manifest::parse(bytes);

    const orvane::SignatureBlock& block = manifest.signature;
    if (block.present) {
        const QByteArray label = orvane::Manifest::SignedMessage({});
        Require(block.signedMessage.startsWith(label));
        const QByteArray body = block.signedMessage.mid(label.size());
        Require(bytes.startsWith(body));
        // the signed part ends where a line ends, and the signature line follows it
        Require(body.isEmpty() || body.endsWith('\n') || body.endsWith('\r'));
        Require(bytes.mid(body.size()).startsWith("[signature]"));
    } else {
        Require(block.signatures.empty() && block.signedMessage.isEmpty());
    }
    for (const orvane::ManifestSignature& signature : block.signatures)
        Require(signature.keyId.size() == 16 && signature.signature.size() == 64);

    for (const orvane::FileEntry& entry : manifest.files)
        CheckHashes(entry);
    if (manifest.self)
        CheckHashes(*manifest.self);
    if (manifest.release.expires)
        Require(manifest.release.expires->isValid());
    if (manifest.release.objects)
        Require(manifest.release.objects->endsWith(u'/') && !manifest.release.objects->startsWith(u'/') &&
                orvane::ObjectsFolderProblem(*manifest.release.objects).isEmpty());
    for (const orvane::PatchEntry& patch : manifest.patches) {
        if (!patch.usable())
            continue;
        Require(patch.size >= 0 && orvane::IsSha256Hex(patch.sourceSha256) &&
                orvane::IsSha256Hex(patch.sha256));
        Require(!patch.path.isEmpty() && !patch.path.startsWith(u'/') && !patch.path.contains(u'\\'));
        for (const QString& part : patch.path.split(u'/'))
            Require(!part.isEmpty() && part != QStringLiteral(".") && part != QStringLiteral(".."));
    }

    // what the publisher writes from the model reads back the same
    orvane::Manifest written;
    written.release = manifest.release;
    written.release.problem.clear();
    if (!written.release.format)
        written.release.format = 1;
    // a value in a matching pair of quotes is read without them
    const auto quoted = [](const QString& value) {
        return value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
               value.back() == value.front();
    };
    // the INI layer trims a value's ends (space, TAB, VT, FF, CR and ^Z), so a value with such a blank
    // at an end (kept when it was read between quotes) reads back without it
    const auto iniBlank = [](QChar c) {
        return c == u' ' || c == u'\t' || c == u'\v' || c == u'\f' || c == u'\r' || c == QChar(0x1A);
    };
    for (const QString& mirror : manifest.mirrors) {
        if (!mirror.isEmpty() && mirror == mirror.trimmed() && !iniBlank(mirror.front()) &&
            !iniBlank(mirror.back()) && !quoted(mirror))
            written.mirrors << mirror;
    }
    for (const orvane::FileEntry& entry : manifest.files) {
        if (entry.usable() && entry.hashes && !entry.path.isEmpty() && !iniBlank(entry.path.front()))
            written.files.push_back(entry);
    }
    for (const orvane::PatchEntry& patch : manifest.patches) {
        if (patch.usable())
            written.patches.push_back(patch);
    }
    written.signatures = block.signatures;
    const orvane::Manifest again = orvane::Manifest::parse(written.text());
    Require(again.files.size() == written.files.size());
    for (std::size_t i = 0; i < written.files.size(); ++i)
        Require(again.files[i].hashes == written.files[i].hashes);
    if (written.release.serial)
        Require(again.release.serial == written.release.serial &&
                again.release.expires == written.release.expires &&
                again.release.objects == written.release.objects);
    Require(again.mirrors == written.mirrors);
    Require(again.patches.size() == written.patches.size());
    for (std::size_t i = 0; i < written.patches.size(); ++i)
        Require(again.patches[i].usable() && again.patches[i].path == written.patches[i].path &&
                again.patches[i].sourceSha256 == written.patches[i].sourceSha256 &&
                again.patches[i].entryKey == written.patches[i].entryKey);
    Require(again.signature.signatures == written.signatures);
    Require(again.signature.problem.isEmpty());
    Require(again.signature.signedMessage == orvane::Manifest::SignedMessage(written.unsignedText()) ||
            written.signatures.empty());
    return 0;
}
