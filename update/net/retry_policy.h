#pragma once

#include <QByteArray>
#include <QDateTime>

#include <optional>

namespace orvane {

// How often and how patiently a transfer is tried again.
struct RetryPolicy {
    int attempts = 5;            // per archive, the first one included
    int firstDelayMs = 1000;     // the wait before the second attempt; doubled for each one after
    int maxRetryAfterMs = 60000; // the longest a server's Retry-After is waited for
};

// What to do after an attempt that failed.
enum class FailureAction {
    Retry,      // a passing fault (the connection, a time-out, 408, 429, 5xx): try again after a wait
    NextMirror, // this server will not give the file (403, 404, 410, other refusals): ask another one
};

// `curlCode` and `httpStatus` of the failed attempt (the status 0 when no answer came).
FailureAction ClassifyFailure(int curlCode, long httpStatus);

// The wait before attempt `attempt` (2 for the first retry): firstDelayMs doubled per attempt, with a
// jitter of up to a quarter either way taken from `jitter` (0..1).
int BackoffMs(const RetryPolicy& policy, int attempt, double jitter);

// The wait for a server that asked for `askedMs` with Retry-After: that plus up to half of it again,
// taken from `jitter` (0..1), so that the clients it turned away do not all come back at one moment.
int RetryAfterMs(int askedMs, double jitter);

// A Retry-After header's value (delay in seconds or an HTTP date) as a wait in milliseconds from `now`,
// at most `capMs`; none when it is neither.
std::optional<int> ParseRetryAfter(const QByteArray& value, const QDateTime& now, int capMs);

} // namespace orvane
