/*
 * Reads and writes the signed list of signing keys in one exact spelling. KeyList::parse() finds
 * the signature block, hands the bytes before it to ParseBody(), and keeps the first problem met
 * instead of raising. ParseBody() ends by writing the list back with unsignedText() and comparing,
 * so reader and writer have to change together. Nothing here verifies a signature: a parsed list
 * without a problem is well formed and no more.
 */
#include "update/manifest/key_list.h"

#include "update/manifest/manifest.h"

#include <QList>

#include <algorithm>
#include <optional>

namespace orvane {

namespace {

constexpr char SignedMessageLabel[] = "orvane-keys-v1";
constexpr QByteArrayView KeysSection = "[keys]";
constexpr QByteArrayView RootsSection = "[roots]";

// "<prefix><n>=<value>" with n the expected number; the value, or none.
std::optional<QByteArray> NumberedValue(const QByteArray& line, char prefix, qsizetype number) {
    // The key is built from the one number allowed here, so a gap, a repeat or a swapped pair
    // fails: after K1, a line K3= is refused because K2= is expected.
    const QByteArray key = prefix + QByteArray::number(number) + '=';
    if (!line.startsWith(key))
        return std::nullopt;
    return line.sliced(key.size());
}

std::optional<ListedKey> ParseListedKey(const QByteArray& value) {
    const qsizetype bar = value.indexOf('|');
    if (bar < 0)
        return std::nullopt;
    const std::optional<PublicKey> key = PublicKey::fromBase64(value.first(bar));
    const std::optional<QDateTime> expires = ParseManifestTime(QString::fromLatin1(value.sliced(bar + 1)));
    if (!key || !expires)
        return std::nullopt;
    return ListedKey{*key, *expires};
}

// Reads the body as the publisher writes it; the problem when it is not that.
QString ParseBody(QByteArrayView body, KeyList& list) {
    // Two complete lines split into three pieces, so asking for three also ensures that content[0]
    // and content[1] exist below.
    const QList<QByteArray> lines = body.toByteArray().split('\n');
    // every line ends in CR LF: the last piece after the final LF is empty
    if (lines.size() < 3 || !lines.back().isEmpty())
        return QStringLiteral("it does not end in a line end");
    QList<QByteArray> content;
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        if (!lines[i].endsWith('\r'))
            return QStringLiteral("line %1 does not end in CR LF").arg(i + 1);
        content.append(lines[i].chopped(1));
    }
    if (content[0] != KeysSection)
        return QStringLiteral("it does not start with [keys]");
    if (!content[1].startsWith("serial="))
        return QStringLiteral("its second line is not serial=");
    const QByteArray serial = content[1].sliced(7);
    bool ok = false;
    list.serial = serial.toLongLong(&ok);
    if (!ok || list.serial < 0 || serial != QByteArray::number(list.serial))
        return QStringLiteral("serial '%1' is not a decimal number").arg(QString::fromLatin1(serial));
    qsizetype at = 2;
    for (; at < content.size() && content[at] != RootsSection; ++at) {
        const std::optional<QByteArray> value =
            NumberedValue(content[at], 'K', qsizetype(list.keys.size()) + 1);
        const std::optional<ListedKey> key = value ? ParseListedKey(*value) : std::nullopt;
        if (!key)
            return QStringLiteral("'%1' is not K%2=<key>|<expiry>")
                .arg(QString::fromUtf8(content[at].left(80)))
                .arg(list.keys.size() + 1);
        list.keys.push_back(*key);
    }
    if (at < content.size()) {
        // The step past [roots] is one way: a K line or a second [roots] after it fails as a bad R
        // line.
        for (++at; at < content.size(); ++at) {
            const std::optional<QByteArray> value =
                NumberedValue(content[at], 'R', qsizetype(list.nextRoots.size()) + 1);
            const std::optional<PublicKey> root = value ? PublicKey::fromBase64(*value) : std::nullopt;
            if (!root)
                return QStringLiteral("'%1' is not R%2=<key>")
                    .arg(QString::fromUtf8(content[at].left(80)))
                    .arg(list.nextRoots.size() + 1);
            list.nextRoots.push_back(*root);
        }
        // unsignedText() leaves the section out when there are no roots, so an empty one could not
        // be written back.
        if (list.nextRoots.empty())
            return QStringLiteral("its [roots] names no key");
    }
    // one spelling only: what was read writes back to the same bytes
    if (list.unsignedText() != body)
        return QStringLiteral("it is not written as the publisher writes it");
    return {};
}

} // namespace

KeyList KeyList::parse(const QByteArray& bytes) {
    KeyList list;
    // The limit is checked before anything is searched or split, which bounds the work on a
    // downloaded file.
    if (bytes.size() > MaxBytes) {
        list.problem = QStringLiteral("it is longer than %1 bytes").arg(MaxBytes);
        return list;
    }
    list.signature = FindSignatureBlock(bytes, SignedMessageLabel);
    // The signed message is the label, its ending zero and the body. sizeof counts the 14
    // characters and the zero, so a message of 115 bytes means that the body is the first 100
    // bytes of the file.
    const qsizetype bodySize =
        list.signature.present ? list.signature.signedMessage.size() - qsizetype(sizeof SignedMessageLabel)
                               : bytes.size();
    list.problem = ParseBody(QByteArrayView(bytes).first(bodySize), list);
    if (!list.problem.isEmpty()) {
        // Keys read before the bad line must not be found by find() later; the serial may stay as
        // read.
        list.keys.clear();
        list.nextRoots.clear();
    }
    list.signatures = list.signature.signatures;
    return list;
}

QByteArray KeyList::unsignedText() const {
    QByteArray text = KeysSection.toByteArray() + "\r\nserial=" + QByteArray::number(serial) + "\r\n";
    for (std::size_t i = 0; i < keys.size(); ++i)
        text += 'K' + QByteArray::number(qulonglong(i + 1)) + '=' + keys[i].key.base64() + '|' +
                ManifestTimeText(keys[i].expires).toLatin1() + "\r\n";
    if (!nextRoots.empty()) {
        text += RootsSection.toByteArray() + "\r\n";
        for (std::size_t i = 0; i < nextRoots.size(); ++i)
            text += 'R' + QByteArray::number(qulonglong(i + 1)) + '=' + nextRoots[i].base64() + "\r\n";
    }
    return text;
}

QByteArray KeyList::text() const {
    return WithSignatureBlock(unsignedText(), signatures);
}

QByteArray KeyList::SignedMessage(QByteArrayView body) {
    return LabelledMessage(SignedMessageLabel, body);
}

const ListedKey* KeyList::find(QByteArrayView keyId) const {
    const auto found = std::find_if(keys.begin(), keys.end(),
                                    [&](const ListedKey& listed) { return listed.key.id() == keyId; });
    // The pointer goes into keys and is valid as long as the list lives and keys is not changed;
    // with a repeated id the first entry is returned.
    return found == keys.end() ? nullptr : &*found;
}

} // namespace orvane
