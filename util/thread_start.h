#pragma once

#include <functional>
#include <thread>
#include <utility>

namespace orvane {

// How a class starts the threads it owns. Those that start several take one, so that a test can make a
// later start fail as std::thread does when the system has no thread left to give (std::system_error).
using ThreadStarter = std::function<std::jthread(std::function<void()> body)>;

inline std::jthread StartThread(std::function<void()> body) {
    return std::jthread(std::move(body));
}

} // namespace orvane
