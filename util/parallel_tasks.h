#pragma once

#include "util/thread_name.h"
#include "util/thread_start.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace orvane {

// The cores this process may run on (its affinity, as taskset, a container's CPU set or a job object
// leave it); util/usable_cores.cpp, util/usable_cores_win.cpp.
unsigned UsableCores();

// Runs `task(i, abandon)` for every i in [0, count) on the calling thread and up to `threads - 1`
// helpers, each named `name`, taking the tasks in order. The first exception raised by any task, on any
// thread, is raised again here once every helper has ended: tasks not yet begun are skipped, and
// `abandon` tells those under way to give up. A helper that cannot be started leaves its share to the
// threads that run, the calling one at least, so the work is done either way. Called from one thread;
// returns only when no helper runs.
template <typename Task>
void RunInParallel(std::size_t count, unsigned threads, const char* name, Task task,
                   const ThreadStarter& start = StartThread) {
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex errorMutex;
    std::exception_ptr error;

    const auto work = [&] {
        for (std::size_t i = next++; i < count && !failed.load(); i = next++) {
            std::exception_ptr raised;
            try {
                task(i, static_cast<const std::atomic<bool>&>(failed));
            } catch (...) {
                raised = std::current_exception();
            }
            if (raised) {
                const std::lock_guard lock(errorMutex);
                // the first failure is the cause; the others stopped because of it
                if (!failed.exchange(true))
                    error = std::move(raised);
            }
        }
    };
    {
        const std::size_t helpers =
            std::min<std::size_t>(std::max(threads, 1u), std::max<std::size_t>(count, 1)) - 1;
        std::vector<std::jthread> running;
        running.reserve(helpers);
        for (std::size_t h = 0; h < helpers; ++h) {
            try {
                running.push_back(start([&work, name] {
                    NameThisThread(name);
                    work();
                }));
            } catch (const std::exception&) {
                break;
            }
        }
        work();
    } // every helper has ended here
    if (error)
        std::rethrow_exception(error);
}

} // namespace orvane
