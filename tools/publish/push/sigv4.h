#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace orvane::publish {

// One request as the version 4 signature of S3-compatible storage sees it.
struct SignedRequest {
    QByteArray method;                            // "GET"
    QByteArray path;                              // as sent, already percent-encoded: "/bucket/a%20b.7z"
    QByteArray query;                             // as sent, without "?": "list-type=2&prefix=x"
    QList<QPair<QByteArray, QByteArray>> headers; // every signed header, any order and case
    QByteArray payloadHash;                       // x-amz-content-sha256: hex SHA-256 of the body
};

struct SigningScope {
    QByteArray date;    // "20130524T000000Z", the x-amz-date
    QByteArray region;  // "us-east-1"
    QByteArray service; // "s3"
};

// The canonical request: method, path, query parameters sorted by name (then value), headers in lower
// case sorted with their values' blanks folded, the signed header names and the payload's hash.
QByteArray CanonicalRequest(const SignedRequest& request);
// "AWS4-HMAC-SHA256", the date, the scope and the canonical request's hash, one a line.
QByteArray StringToSign(const SignedRequest& request, const SigningScope& scope);
// The hex signature of the request with the secret key.
QByteArray Signature(const SignedRequest& request, const SigningScope& scope, const QByteArray& secretKey);
// "host;x-amz-date"
QByteArray SignedHeaderNames(const SignedRequest& request);

// A query string with its parameters sorted as the signature orders them: curl signs a query in the
// order it is given, so requests are sent in this order.
QByteArray SortedQuery(QList<QPair<QByteArray, QByteArray>> parameters);

// Percent-encoding as the signature wants it: everything but A-Z a-z 0-9 - . _ ~ (and "/" when
// `keepSlash`).
QByteArray UriEncode(const QByteArray& text, bool keepSlash);

} // namespace orvane::publish
