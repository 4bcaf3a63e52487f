#pragma once

#include <chrono>

namespace orvane {

// How many transfers a queue runs at once. It starts at a few and grows by one, up to its ceiling (the
// player's MaxConnections), after each transfer whose wait for the first byte of its answer (the
// round trip, the connection's set-up, the server's delay) took longer than the body itself: then the
// line stands idle most of a transfer's time, and another transfer at once fills it. Transfers whose
// bodies take longer than their waits (large files, a slow line) leave the number as it is, since more
// at once would only share the same line. It never shrinks: a pass's files come from the same servers.
class TransferParallelism final {
public:
    using Duration = std::chrono::microseconds;

    // What a queue starts with when its ceiling allows: as many as a server's usual share of one
    // client's connections.
    static constexpr int Start = 4;

    // `ceiling` at least 1; `fixed`: the ceiling from the start, never changed (under a speed limit,
    // each transfer's share of it is fixed when it starts).
    explicit TransferParallelism(int ceiling, bool fixed = false);

    int limit() const { return limit_; }
    int ceiling() const { return ceiling_; }

    // A transfer that brought its body: `waited` from its start to the first byte of the answer,
    // `receiving` from that byte to its end.
    void finished(Duration waited, Duration receiving);

private:
    int ceiling_;
    int limit_;
};

} // namespace orvane
