#include "window_thread.h"

#include "errors.h"

#include <QThread>

#include <exception>

namespace orvane {

bool WindowThread::IsCurrent() const {
    return QThread::currentThread() == thread();
}

void WindowThread::Run(const std::function<void()>& step) {
    if (IsCurrent()) {
        step();
        return;
    }
    std::exception_ptr error;
    bool ran = false;
    // Qt forbids exceptions through its event loop, so they are carried back by hand.
    QMetaObject::invokeMethod(
        this,
        [&] {
            ran = true;
            try {
                step();
            } catch (...) {
                error = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (error)
        std::rethrow_exception(error);
    if (!ran)
        throw Error(QStringLiteral("The window is gone"));
}

void WindowThread::Post(std::function<void()> step) {
    QMetaObject::invokeMethod(this, std::move(step), Qt::QueuedConnection);
}

} // namespace orvane
