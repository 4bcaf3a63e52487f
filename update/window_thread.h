#pragma once

#include <QObject>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>

namespace orvane {

// Runs work on the window's thread. The object must live on that thread. A step run from another
// thread waits until it has run there; an exception thrown by the step is raised again in the caller.
class WindowThread final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WindowThread)

public:
    explicit WindowThread(QObject* parent = nullptr) : QObject(parent) {}
    // A caller still waiting is woken and told that the window is gone.
    ~WindowThread() override;

    bool IsCurrent() const;
    // Synchronous: on the window's thread the step runs at once, from elsewhere it is handed over.
    void Run(const std::function<void()>& step);
    // Queued without waiting; runs in posting order with the steps handed over by Run.
    void Post(std::function<void()> step);

private:
    // Where a waiting caller learns how its step went; lives on the caller's stack.
    struct Outcome {
        std::mutex mutex;
        std::condition_variable changed;
        bool done = false;
        bool ran = false;
        std::exception_ptr error;
    };
    // A posted step owned here, or a waiting caller's step and its outcome.
    struct Call {
        std::function<void()> posted;
        const std::function<void()>* waited = nullptr;
        Outcome* outcome = nullptr;
    };

    // Every step waits in `queue_`, and each queued call of this slot takes the oldest. Only that
    // wake-up goes through Qt's event queue: the steps and their outcomes are handed over under our
    // own locks, which race detectors can follow (they cannot see into Qt's).
    Q_INVOKABLE void RunNext();
    void Enqueue(Call call);
    static void Finish(Outcome& outcome, bool ran, std::exception_ptr error);

    std::mutex queueMutex_;
    std::deque<Call> queue_;
};

} // namespace orvane
