#pragma once

#include <QObject>

#include <functional>

namespace orvane {

// Runs work on the window's thread. The object must live on that thread. A step run from another
// thread waits until it has run there; an exception thrown by the step is raised again in the caller.
class WindowThread final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WindowThread)

public:
    explicit WindowThread(QObject* parent = nullptr) : QObject(parent) {}

    bool IsCurrent() const;
    // Synchronous: on the window's thread the step runs at once, from elsewhere it is handed over.
    void Run(const std::function<void()>& step);
    // Queued without waiting; runs in posting order with the steps handed over by Run.
    void Post(std::function<void()> step);
};

} // namespace orvane
