/*
 * Checks that steps handed to a WindowThread from another thread are carried out on the window's
 * thread, in the order given, and that an error thrown in a step comes back to the caller. Each
 * test makes the object on its own thread; where a worker hands over the steps, that thread keeps
 * serving events until the worker is done.
 */
#include "util/errors.h"
#include "update/window_thread.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include "tests/support/qt_print.h"

#include <atomic>
#include <thread>

using namespace orvane;

namespace {

// Runs `body` on a worker while the test's thread serves the window's events.
void OnWorker(const std::function<void()>& body) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
        body();
        done = true;
    });
    // Joining at once would deadlock: a worker inside Run waits for a step that only this thread's
    // event loop carries out.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    worker.join();
}

TEST(WindowThread, StepsFromAWorkerRunOnTheWindowThreadInOrderAndWaitForIt) {
    WindowThread window;
    QThread* const windowThread = QThread::currentThread();
    // Used by both threads without a lock: Run returns only after its step, so the worker's append
    // comes after the other two.
    QStringList order;
    bool onWindowThread = true;
    OnWorker([&] {
        window.Post([&] { order.append(QStringLiteral("posted")); });
        window.Run([&] {
            onWindowThread = onWindowThread && QThread::currentThread() == windowThread;
            order.append(QStringLiteral("run"));
        });
        // Run returned: the step has been carried out
        order.append(QStringLiteral("after"));
    });
    EXPECT_TRUE(onWindowThread);
    EXPECT_EQ(order, QStringList({"posted", "run", "after"}));
}

TEST(WindowThread, AnErrorInsideAStepIsRaisedAgainInTheWorker) {
    WindowThread window;
    QString caught;
    OnWorker([&] {
        try {
            window.Run([] { throw IoError(QStringLiteral("disk full")); });
        } catch (const IoError& error) {
            caught = error.message();
        }
    });
    EXPECT_EQ(caught, QStringLiteral("disk full"));
}

TEST(WindowThread, OnTheWindowThreadAStepRunsAtOnce) {
    WindowThread window;
    bool ran = false;
    window.Run([&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_THROW(window.Run([] { throw Error(QStringLiteral("x")); }), Error);
}

} // namespace
