/*
 * Builds an AWS Signature Version 4 in stages, each fed by the one before: a canonical text of the
 * request, a string to sign that carries its SHA-256, and an HMAC of that string under a key
 * derived from the secret. The functions share no state. The path and query enter the signature as
 * they stand, so the caller encodes and orders them first with UriEncode and SortedQuery.
 */
#include "tools/publish/push/sigv4.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

#include <algorithm>

namespace orvane::publish {

namespace {

using Pairs = QList<QPair<QByteArray, QByteArray>>;

QByteArray Hex(const QByteArray& bytes) {
    return bytes.toHex();
}

// Returns the raw 32 bytes, not hex, since Signature feeds each result in as the next key.
QByteArray Hmac(const QByteArray& key, const QByteArray& message) {
    return QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256);
}

// Folds runs of blanks inside a header value to one and drops them at its ends.
QByteArray FoldBlanks(const QByteArray& value) {
    return value.simplified();
}

// Both the header lines and the list of signed names come from here, so their order agrees.
Pairs CanonicalHeaders(const SignedRequest& request) {
    Pairs headers;
    for (const auto& [name, value] : request.headers)
        headers.append({name.trimmed().toLower(), FoldBlanks(value)});
    std::sort(headers.begin(), headers.end());
    return headers;
}

} // namespace

QByteArray UriEncode(const QByteArray& text, bool keepSlash) {
    QByteArray encoded;
    for (const char c : text) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~' || (keepSlash && c == '/');
        // Each byte is escaped alone: "é" in UTF-8 becomes "%C3%A9", and a tab "%09", padded to
        // two digits. The cast keeps bytes above 0x7F from turning negative.
        if (unreserved)
            encoded += c;
        else
            encoded +=
                '%' + QByteArray::number(static_cast<unsigned char>(c), 16).rightJustified(2, '0').toUpper();
    }
    return encoded;
}

QByteArray SortedQuery(Pairs parameters) {
    std::sort(parameters.begin(), parameters.end());
    QByteArray query;
    for (const auto& [name, value] : parameters) {
        if (!query.isEmpty())
            query += '&';
        query += UriEncode(name, false) + '=' + UriEncode(value, false);
    }
    return query;
}

QByteArray SignedHeaderNames(const SignedRequest& request) {
    QByteArrayList names;
    for (const auto& header : CanonicalHeaders(request))
        names.append(header.first);
    return names.join(';');
}

QByteArray CanonicalRequest(const SignedRequest& request) {
    // the query as sent, its parameters sorted; a parameter without "=" is signed with an empty value
    Pairs parameters;
    for (const QByteArray& parameter : request.query.split('&')) {
        if (parameter.isEmpty())
            continue;
        // Only the first "=" splits: "a=b=c" is the name "a" with the value "b=c".
        const qsizetype equals = parameter.indexOf('=');
        parameters.append(equals < 0 ? qMakePair(parameter, QByteArray())
                                     : qMakePair(parameter.left(equals), parameter.mid(equals + 1)));
    }
    std::sort(parameters.begin(), parameters.end());
    QByteArrayList query;
    for (const auto& [name, value] : parameters)
        query.append(name + '=' + value);
    QByteArray text = request.method + '\n' + (request.path.isEmpty() ? QByteArray("/") : request.path) +
                      '\n' + query.join('&') + '\n';
    for (const auto& [name, value] : CanonicalHeaders(request))
        text += name + ':' + value + '\n';
    // Every header line already ends in a newline, so this one makes the blank line that the
    // format wants before the names.
    return text + '\n' + SignedHeaderNames(request) + '\n' + request.payloadHash;
}

QByteArray StringToSign(const SignedRequest& request, const SigningScope& scope) {
    const QByteArray day = scope.date.left(8);
    return "AWS4-HMAC-SHA256\n" + scope.date + '\n' + day + '/' + scope.region + '/' + scope.service +
           "/aws4_request\n" +
           Hex(QCryptographicHash::hash(CanonicalRequest(request), QCryptographicHash::Sha256));
}

QByteArray Signature(const SignedRequest& request, const SigningScope& scope, const QByteArray& secretKey) {
    // Each step narrows the key to a day, a region and a service. These must be the values
    // StringToSign writes into the scope.
    const QByteArray day = Hmac("AWS4" + secretKey, scope.date.left(8));
    const QByteArray region = Hmac(day, scope.region);
    const QByteArray service = Hmac(region, scope.service);
    const QByteArray key = Hmac(service, "aws4_request");
    return Hex(Hmac(key, StringToSign(request, scope)));
}

} // namespace orvane::publish
