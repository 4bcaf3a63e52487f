/*
 * Counts the CPUs the scheduler allows the calling thread, or the hardware's if that query fails;
 * at least 1.
 */
#include "util/parallel_tasks.h"

#include <sched.h>

namespace orvane {

unsigned UsableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        return unsigned(std::max(1, CPU_COUNT(&set)));
    return std::max(1u, std::thread::hardware_concurrency());
}

} // namespace orvane
