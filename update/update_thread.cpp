#include "update/update_thread.h"

namespace orvane {

void UpdateThread::Start(std::function<void()> body, std::function<void()> ended) {
    Join();
    running_.store(true);
    thread_ = std::thread([this, body = std::move(body), ended = std::move(ended)] {
        body();
        running_.store(false);
        ended();
    });
}

void UpdateThread::Join() {
    if (thread_.joinable())
        thread_.join();
}

} // namespace orvane
