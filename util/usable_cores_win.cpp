/*
 * Counts the set bits of the process's affinity mask: 0b1011 gives 3.
 */
#include "util/parallel_tasks.h"

#include <bitset>
#include <windows.h>

namespace orvane {

unsigned UsableCores() {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    // The mask can be zero on success, when the process spans processor groups.
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0)
        return unsigned(std::bitset<sizeof(DWORD_PTR) * 8>(process).count());
    return std::max(1u, std::thread::hardware_concurrency());
}

} // namespace orvane
