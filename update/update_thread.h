#pragma once

#include <QtGlobal>

#include <atomic>
#include <functional>
#include <thread>

namespace orvane {

// The most recently started worker: tells whether it still runs and lets its owner join it.
class UpdateThread final {
    Q_DISABLE_COPY_MOVE(UpdateThread)

public:
    UpdateThread() = default;
    // Joins a worker that is left; its owner makes sure it has finished before.
    ~UpdateThread() { Join(); }

    // `body` runs on a new thread; `ended` is called on that thread after `body` has returned and
    // Running() has turned false.
    void Start(std::function<void()> body, std::function<void()> ended);
    bool Running() const { return running_.load(); }
    void Join();

private:
    std::atomic<bool> running_{false};
    std::thread thread_;
};

} // namespace orvane
