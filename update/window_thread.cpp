#include "update/window_thread.h"

#include "util/errors.h"

#include <QThread>

#include <utility>

namespace orvane {

WindowThread::~WindowThread() {
    const std::lock_guard lock(queueMutex_);
    for (Call& call : queue_) {
        if (call.outcome != nullptr)
            Finish(*call.outcome, false, nullptr);
    }
}

bool WindowThread::IsCurrent() const {
    return QThread::currentThread() == thread();
}

void WindowThread::Run(const std::function<void()>& step) {
    if (IsCurrent()) {
        step();
        return;
    }
    Outcome outcome;
    Enqueue({{}, &step, &outcome});
    std::unique_lock lock(outcome.mutex);
    outcome.changed.wait(lock, [&] { return outcome.done; });
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    if (!outcome.ran)
        throw Error(QStringLiteral("The window is gone"));
}

void WindowThread::Post(std::function<void()> step) {
    Enqueue({std::move(step), nullptr, nullptr});
}

void WindowThread::Enqueue(Call call) {
    const std::lock_guard lock(queueMutex_);
    queue_.push_back(std::move(call));
    if (!wakePending_) {
        wakePending_ = true;
        QMetaObject::invokeMethod(this, "RunQueued", Qt::QueuedConnection);
    }
}

void WindowThread::RunQueued() {
    {
        const std::lock_guard lock(queueMutex_);
        wakePending_ = false; // steps queued from here on wake the thread again, if this has not run them
    }
    for (;;) {
        Call call;
        {
            const std::lock_guard lock(queueMutex_);
            if (queue_.empty())
                return;
            call = std::move(queue_.front());
            queue_.pop_front();
        }
        if (call.outcome == nullptr) {
            call.posted();
            continue;
        }
        // Qt forbids exceptions through its event loop, so they are carried back by hand.
        std::exception_ptr error;
        try {
            (*call.waited)();
        } catch (...) {
            error = std::current_exception();
        }
        Finish(*call.outcome, true, std::move(error));
    }
}

void WindowThread::Finish(Outcome& outcome, bool ran, std::exception_ptr error) {
    // Notified under the lock: the caller may return and take the outcome with it as soon as it is free.
    const std::lock_guard lock(outcome.mutex);
    outcome.ran = ran;
    outcome.error = std::move(error);
    outcome.done = true;
    outcome.changed.notify_one();
}

} // namespace orvane
