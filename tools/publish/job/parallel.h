#pragma once

#include "util/thread_name.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace orvane::publish {

// Runs `task(i)` for i in [0, count) on `threads` threads, the calling one among them; the first error
// stops the rest and is raised again here. The threads started carry `name` (15 bytes at most).
template <typename Task> void RunParallel(std::size_t count, unsigned threads, const char* name, Task task) {
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr error;
    std::mutex errorMutex;
    auto worker = [&] {
        while (!failed.load()) {
            const std::size_t i = next.fetch_add(1);
            if (i >= count)
                return;
            try {
                task(i);
            } catch (...) {
                const std::lock_guard lock(errorMutex);
                if (!error)
                    error = std::current_exception();
                failed = true;
            }
        }
    };
    {
        std::vector<std::jthread> pool;
        for (unsigned t = 1; t < std::min<std::size_t>(threads, count); ++t)
            pool.emplace_back([&] {
                NameThisThread(name);
                worker();
            });
        worker();
    }
    if (error)
        std::rethrow_exception(error);
}

} // namespace orvane::publish
