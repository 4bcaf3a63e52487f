#include "update/manifest/signature_block.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace orvane {

namespace {

constexpr char SignaturePrefix[] = "ed25519.";
constexpr qsizetype KeyIdDigits = 16;
constexpr qsizetype SignatureBytes = 64;

bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}

bool IsBlank(QByteArrayView line) {
    return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; });
}

// memrchr, which the Windows C library lacks: the last `c` among the first `length` bytes, or null.
const char* LastByte(const char* data, char c, std::size_t length) {
#ifdef _WIN32
    const std::size_t at = std::string_view(data, length).rfind(c);
    return at == std::string_view::npos ? nullptr : data + at;
#else
    return static_cast<const char*>(::memrchr(data, c, length));
#endif
}

// The start of the last line of `bytes` that is exactly `wanted` (which starts with '['), or -1. One
// backward scan by LastByte, no copy.
qsizetype LastLine(QByteArrayView bytes, QByteArrayView wanted) {
    std::size_t end = std::size_t(bytes.size());
    while (end > 0) {
        const char* hit = LastByte(bytes.data(), wanted[0], end);
        if (hit == nullptr)
            return -1;
        const qsizetype found = hit - bytes.data();
        const qsizetype after = found + wanted.size();
        if ((found == 0 || IsLineEnd(bytes[found - 1])) && after <= bytes.size() &&
            bytes.sliced(found, wanted.size()) == wanted &&
            (after == bytes.size() || IsLineEnd(bytes[after])))
            return found;
        end = std::size_t(found);
    }
    return -1;
}

QString FollowsProblem(QByteArrayView line) {
    return QStringLiteral("'%1' follows the signature")
        .arg(QString::fromUtf8(line.first(std::min<qsizetype>(line.size(), 80))));
}

} // namespace

QByteArray LabelledMessage(QByteArrayView label, QByteArrayView body) {
    QByteArray message;
    message.reserve(label.size() + 1 + body.size());
    message += label;
    message += '\0';
    message += body;
    return message;
}

std::optional<ManifestSignature> ParseSignatureLine(QByteArrayView line) {
    if (!line.startsWith(SignaturePrefix))
        return std::nullopt;
    const QByteArrayView rest = line.sliced(qsizetype(sizeof SignaturePrefix) - 1);
    if (rest.size() <= KeyIdDigits || rest[KeyIdDigits] != '=')
        return std::nullopt;
    const QByteArrayView id = rest.first(KeyIdDigits);
    if (!std::all_of(id.begin(), id.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
        return std::nullopt;
    const QByteArray text = rest.sliced(KeyIdDigits + 1).toByteArray();
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != SignatureBytes || decoded.decoded.toBase64() != text)
        return std::nullopt;
    return ManifestSignature{id.toByteArray(), decoded.decoded};
}

QByteArray SignatureLine(const ManifestSignature& signature) {
    return SignaturePrefix + signature.keyId + '=' + signature.signature.toBase64();
}

QByteArray WithSignatureBlock(QByteArray unsignedText, const std::vector<ManifestSignature>& signatures) {
    if (!signatures.empty()) {
        unsignedText += QByteArray(SignatureSectionLine) + "\r\n";
        for (const ManifestSignature& signature : signatures)
            unsignedText += SignatureLine(signature) + "\r\n";
    }
    return unsignedText;
}

SignatureBlock FindSignatureBlock(const QByteArray& bytes, QByteArrayView label) {
    SignatureBlock block;
    const QByteArrayView all(bytes);
    std::vector<ManifestSignature> found; // last first
    qsizetype end = all.size();
    qsizetype start = -1; // of the line "[signature]"
    bool clean = true;    // nothing but signature lines and blanks after it
    while (end > 0) {
        while (end > 0 && IsLineEnd(all[end - 1]))
            --end;
        qsizetype from = end;
        while (from > 0 && !IsLineEnd(all[from - 1]))
            --from;
        const QByteArrayView line = all.sliced(from, end - from);
        if (line == SignatureSectionLine) {
            start = from;
            break;
        }
        if (std::optional<ManifestSignature> signature = ParseSignatureLine(line)) {
            found.push_back(std::move(*signature));
        } else if (!IsBlank(line)) {
            // something else ends the file: a block before it, if any, is followed by other content
            start = LastLine(all.first(from), SignatureSectionLine);
            clean = false;
            break;
        }
        end = from;
    }
    if (start < 0)
        return block;
    block.present = true;
    block.signedMessage = LabelledMessage(label, all.first(start));
    if (clean) {
        block.signatures.assign(found.rbegin(), found.rend());
        // a second block before this one: the signatures of the first are followed by another section
        if (LastLine(all.first(start), SignatureSectionLine) >= 0)
            block.problem = FollowsProblem(SignatureSectionLine);
        return block;
    }
    // the block's lines in their order, and the first one that does not belong there
    qsizetype from = start + qsizetype(sizeof SignatureSectionLine) - 1;
    while (from < all.size()) {
        while (from < all.size() && IsLineEnd(all[from]))
            ++from;
        qsizetype to = from;
        while (to < all.size() && !IsLineEnd(all[to]))
            ++to;
        const QByteArrayView line = all.sliced(from, to - from);
        if (std::optional<ManifestSignature> signature = ParseSignatureLine(line))
            block.signatures.push_back(std::move(*signature));
        else if (!IsBlank(line) && block.problem.isEmpty())
            block.problem = FollowsProblem(line);
        from = to;
    }
    return block;
}

} // namespace orvane
