#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>
#include <vector>

namespace orvane {

// One signature line: "ed25519.<key id>=<base64 of the signature>".
struct ManifestSignature {
    QByteArray keyId;     // 16 lower-case hex digits
    QByteArray signature; // 64 bytes

    bool operator==(const ManifestSignature&) const = default;
};

// The signature block at the end of a signed file (the manifest, the key list) and what it covers.
struct SignatureBlock {
    bool present = false;     // a line "[signature]" was found
    QByteArray signedMessage; // the label, its zero byte, and every byte before that line
    std::vector<ManifestSignature> signatures;
    QString problem; // a line after it that is neither a signature nor blank; empty when none
};

// The block after the last line "[signature]" of `bytes`, found from the end: the lines after it are
// read backwards until one that is no signature line, so a file without a block costs one scan of
// its bytes and no copy. Another "[signature]" line before it, or any other line after it, is the
// block's problem. Lines end at CR, LF or a run of them, as the INI reader has them. `label` is
// what the signed message starts with (with a zero byte after it), which keeps a signature over one
// kind of file from passing for one over another.
SignatureBlock FindSignatureBlock(const QByteArray& bytes, QByteArrayView label);

// The label, its zero byte and `body`: what a signature over the file `body` is made over.
QByteArray LabelledMessage(QByteArrayView label, QByteArrayView body);

// "ed25519.<16 hex>=<base64 of 64 bytes>", exactly as the operator's tool writes it; none otherwise.
std::optional<ManifestSignature> ParseSignatureLine(QByteArrayView line);
// One signature line, without its line end.
QByteArray SignatureLine(const ManifestSignature& signature);

// The line that opens a signature block.
inline constexpr char SignatureSectionLine[] = "[signature]";

// `unsignedText` followed by its signature block (none without signatures), each line ending in CR LF.
QByteArray WithSignatureBlock(QByteArray unsignedText, const std::vector<ManifestSignature>& signatures);

} // namespace orvane
