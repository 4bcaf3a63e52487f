/*
 * Turns a failed transfer into a decision and a wait. The status and curl code are classified
 * first; if a retry is due, the wait comes from a parsed Retry-After or else from exponential
 * backoff. Nothing here keeps state: clock and jitter come from the caller.
 */
#include "update/net/retry_policy.h"

#include <QLocale>
#include <QTimeZone>

#include <curl/curl.h>

#include <algorithm>
#include <cmath>

namespace orvane {

FailureAction ClassifyFailure(int curlCode, long httpStatus) {
    if (httpStatus == 408 || httpStatus == 429 || (httpStatus >= 500 && httpStatus <= 599))
        return FailureAction::Retry;
    // The status outranks curl's code: a 404 whose body also broke off moves on instead of
    // retrying.
    if (httpStatus >= 400)
        return FailureAction::NextMirror;
    switch (CURLcode(curlCode)) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_PARTIAL_FILE:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_SSL_CONNECT_ERROR:
        return FailureAction::Retry;
    default:
        return FailureAction::NextMirror;
    }
}

int BackoffMs(const RetryPolicy& policy, int attempt, double jitter) {
    // With the defaults, attempt 4 at jitter 0.5 waits 1000 * 4 * 1.0 = 4000 ms.
    const int doublings = std::clamp(attempt - 2, 0, 20);
    const double base = double(policy.firstDelayMs) * std::pow(2.0, doublings);
    const double factor = 0.75 + 0.5 * std::clamp(jitter, 0.0, 1.0);
    // Capped while still a double, so the conversion to int cannot overflow with a large base.
    return int(std::min(base * factor, double(policy.maxRetryAfterMs)));
}

int RetryAfterMs(int askedMs, double jitter) {
    const double asked = std::max(askedMs, 0);
    return int(asked + asked * 0.5 * std::clamp(jitter, 0.0, 1.0));
}

std::optional<int> ParseRetryAfter(const QByteArray& value, const QDateTime& now, int capMs) {
    const QByteArray text = value.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    if (std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        // Nine digits times 1000 still fit qint64; longer runs of digits might not even parse.
        if (text.size() > 9)
            return capMs;
        return int(std::min<qint64>(text.toLongLong() * 1000, capMs));
    }
    // "Sun, 06 Nov 1994 08:49:37 GMT"
    const QDateTime when =
        QLocale::c().toDateTime(QString::fromLatin1(text).chopped(text.endsWith(" GMT") ? 4 : 0),
                                QStringLiteral("ddd, dd MMM yyyy HH:mm:ss"));
    if (!when.isValid() || !text.endsWith(" GMT"))
        return std::nullopt;
    // The parsed value carries local time, so its date and time are reread as UTC.
    const QDateTime utc(when.date(), when.time(), QTimeZone::utc());
    const qint64 ms = now.msecsTo(utc);
    // A date already past gives 0, not none.
    return int(std::clamp<qint64>(ms, 0, capMs));
}

} // namespace orvane
