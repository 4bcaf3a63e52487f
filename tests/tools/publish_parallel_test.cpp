// The worker pool the build and the push share: the threads it starts carry the name it is given, the
// calling thread works among them under its own, and the first error comes back to the caller.
#include "tools/publish/job/parallel.h"

#include "util/errors.h"

#include <gtest/gtest.h>

#include <latch>
#include <pthread.h>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace orvane::publish {
namespace {

std::string ThreadName() {
    char name[16] = {};
    EXPECT_EQ(::pthread_getname_np(::pthread_self(), name, sizeof name), 0);
    return name;
}

TEST(RunParallel, NamesTheThreadsItStarts) {
    constexpr unsigned Threads = 4;
    const std::string caller = ThreadName();
    std::vector<std::string> names(Threads);
    std::vector<std::thread::id> ids(Threads);
    // every task waits for all the others, so each runs on a thread of its own
    std::latch together(Threads);
    RunParallel(Threads, Threads, "publish-test", [&](std::size_t i) {
        together.arrive_and_wait();
        names[i] = ThreadName();
        ids[i] = std::this_thread::get_id();
    });
    EXPECT_EQ(std::set<std::thread::id>(ids.begin(), ids.end()).size(), Threads);
    std::multiset<std::string> seen(names.begin(), names.end());
    EXPECT_EQ(seen.count("publish-test"), Threads - 1);
    EXPECT_EQ(seen.count(caller), 1u);
    EXPECT_EQ(ThreadName(), caller);
}

TEST(RunParallel, RaisesTheFirstErrorAgain) {
    EXPECT_THROW(RunParallel(8, 3, "publish-test",
                             [](std::size_t i) {
                                 if (i == 5)
                                     throw Error(QStringLiteral("item 5"));
                             }),
                 Error);
}

} // namespace
} // namespace orvane::publish
