/*
 * Steps a concurrency limit up from measured transfer times.
 */
#include "update/net/transfer_parallelism.h"

#include <algorithm>

namespace orvane {

TransferParallelism::TransferParallelism(int ceiling, bool fixed)
    : ceiling_(std::max(ceiling, 1)), limit_(fixed ? ceiling_ : std::min(ceiling_, Start)) {}

// Fixed mode needs no flag: limit_ already equals ceiling_, so nothing is added.
void TransferParallelism::finished(Duration waited, Duration receiving) {
    if (limit_ < ceiling_ && waited > receiving)
        ++limit_;
}

} // namespace orvane
