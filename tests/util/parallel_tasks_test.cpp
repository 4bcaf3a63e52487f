#include "util/parallel_tasks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <new>
#ifdef _WIN32
#include <QString>
#include <windows.h>
#else
#include <pthread.h>
#endif
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

using namespace orvane;

namespace {

// The name the system keeps for the calling thread.
std::string ThisThreadName() {
#ifdef _WIN32
    // looked up as the launcher looks up its setter: MinGW's headers do not declare it
    using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);
    const auto get = reinterpret_cast<GetDescription>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
    wchar_t* description = nullptr;
    if (!get || FAILED(get(::GetCurrentThread(), &description)))
        return {};
    const std::string name = QString::fromWCharArray(description).toStdString();
    ::LocalFree(description);
    return name;
#else
    char name[16] = {};
    ::pthread_getname_np(::pthread_self(), name, sizeof name);
    return name;
#endif
}

// Starts threads as StartThread does, and records each one's name as its body leaves it, once the
// body has returned.
struct RecordingStarter {
    std::mutex mutex;
    std::vector<std::string> names;
    int starts = 0;
    int failFrom = -1; // the start from which on each fails as a system out of threads does

    ThreadStarter starter() {
        return [this](std::function<void()> body) {
            {
                const std::lock_guard lock(mutex);
                if (failFrom >= 0 && starts >= failFrom)
                    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
                ++starts;
            }
            return std::jthread([this, body = std::move(body)] {
                body();
                const std::string name = ThisThreadName();
                const std::lock_guard lock(mutex);
                names.push_back(name);
            });
        };
    }
};

struct Shape {
    std::size_t tasks;
    unsigned threads;
    int helpers; // started
};

class RunInParallelShapes : public testing::TestWithParam<Shape> {};

TEST_P(RunInParallelShapes, RunsEveryTaskOnceOnNamedHelpers) {
    const Shape shape = GetParam();
    RecordingStarter recording;
    std::vector<std::atomic<int>> runs(shape.tasks);
    RunInParallel(
        shape.tasks, shape.threads, "orvane-test",
        [&](std::size_t i, const std::atomic<bool>&) { ++runs[i]; }, recording.starter());
    for (std::size_t i = 0; i < shape.tasks; ++i)
        EXPECT_EQ(runs[i].load(), 1) << i;
    // no more helpers than tasks besides the calling thread, and every one ended before the return
    EXPECT_EQ(recording.starts, shape.helpers);
    EXPECT_EQ(recording.names, std::vector<std::string>(std::size_t(shape.helpers), "orvane-test"));
}

INSTANTIATE_TEST_SUITE_P(, RunInParallelShapes,
                         testing::Values(Shape{0, 4, 0}, Shape{1, 4, 0}, Shape{3, 1, 0}, Shape{3, 8, 2},
                                         Shape{100, 4, 3}));

// Which thread raises: the caller's task waits for the helper's to fail, or the other way round.
enum class Raiser { Helper, Caller };

class RunInParallelFailures : public testing::TestWithParam<Raiser> {};

TEST_P(RunInParallelFailures, RaisesTheFirstExceptionHereAndBeginsNoMoreTasks) {
    const std::thread::id caller = std::this_thread::get_id();
    const bool helperRaises = GetParam() == Raiser::Helper;
    std::atomic<int> begun{0};
    const auto task = [&](std::size_t, const std::atomic<bool>& abandon) {
        ++begun;
        if ((std::this_thread::get_id() != caller) == helperRaises)
            throw std::bad_alloc();
        // the other thread's task stays under way until it is told to give up
        while (!abandon.load())
            std::this_thread::yield();
    };
    EXPECT_THROW(RunInParallel(1000, 2, "orvane-test", task), std::bad_alloc);
    EXPECT_LE(begun.load(), 2);
}

INSTANTIATE_TEST_SUITE_P(, RunInParallelFailures, testing::Values(Raiser::Helper, Raiser::Caller));

// How many helpers start before the system refuses the next one.
class RunInParallelStartFailures : public testing::TestWithParam<int> {};

TEST_P(RunInParallelStartFailures, DoesTheWorkWithTheHelpersThatCouldBeStarted) {
    RecordingStarter recording;
    recording.failFrom = GetParam();
    std::vector<std::atomic<int>> runs(50);
    RunInParallel(
        runs.size(), 4, "orvane-test", [&](std::size_t i, const std::atomic<bool>&) { ++runs[i]; },
        recording.starter());
    for (std::size_t i = 0; i < runs.size(); ++i)
        EXPECT_EQ(runs[i].load(), 1) << i;
    // those started have ended; the others were never there
    EXPECT_EQ(recording.names, std::vector<std::string>(std::size_t(GetParam()), "orvane-test"));
}

INSTANTIATE_TEST_SUITE_P(, RunInParallelStartFailures, testing::Values(0, 1, 2));

} // namespace
