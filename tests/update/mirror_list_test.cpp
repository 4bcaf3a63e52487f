// The mirrors a transfer queue asks, and how long it waits: a server in trouble is left alone, and waits
// are spread.
#include "update/net/mirror_list.h"
#include "update/net/retry_policy.h"

#include <gtest/gtest.h>

#include "tests/support/qt_print.h"

#include <string>

using namespace orvane;

namespace {

// A run of answers, one letter per answer: "e<n>" a server error from mirror n, "s<n>" a good answer,
// "f<n>" a failure that is no server error (a refused connection, a time-out).
struct RunCase {
    const char* name;
    const char* answers;
    int limit; // 0: the list's default
    std::vector<bool> down;
    qsizetype picked; // what pick() gives next, -1 for none
};

class ServerErrorRuns : public ::testing::TestWithParam<RunCase> {};

TEST_P(ServerErrorRuns, PutAMirrorDownOnlyAfterAnUnbrokenRun) {
    const MirrorList::Clock::time_point now{};
    MirrorList mirrors({QStringLiteral("http://a/"), QStringLiteral("http://b/")});
    if (GetParam().limit > 0)
        mirrors.setServerErrorLimit(GetParam().limit);
    const std::string answers = GetParam().answers;
    int errors = 0;
    for (std::size_t i = 0; i + 1 < answers.size(); i += 2) {
        const qsizetype index = answers[i + 1] - '0';
        if (answers[i] == 'e') {
            mirrors.failed(index, now);
            mirrors.serverError(index, QStringLiteral("error %1").arg(++errors));
        } else if (answers[i] == 'f') {
            mirrors.failed(index, now);
        } else {
            mirrors.succeeded(index);
        }
    }
    for (qsizetype i = 0; i < mirrors.size(); ++i)
        EXPECT_EQ(mirrors.down(i), GetParam().down[std::size_t(i)]) << "mirror " << i;
    EXPECT_EQ(mirrors.pick({}, now), GetParam().picked);
    const bool anyDown = GetParam().down[0] || GetParam().down[1];
    EXPECT_EQ(mirrors.downCause().isEmpty(), !anyDown);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ServerErrorRuns,
    ::testing::Values(RunCase{"ThreeInARow", "e0e0e0", 0, {true, false}, 1},
                      RunCase{"TwoAreNotARun", "e0e0", 0, {false, false}, 1},
                      RunCase{"AGoodAnswerBreaksTheRun", "e0e0s0e0e0", 0, {false, false}, 1},
                      RunCase{"DownStaysDown", "e0e0e0s0", 0, {true, false}, 1},
                      RunCase{"OtherFailuresOnlyRest", "f0f0f0f0f0", 0, {false, false}, 1},
                      RunCase{"EveryMirrorDown", "e0e1e0e1e0e1", 0, {true, true}, -1},
                      RunCase{"ALongerLimit", "e0e0e0e0", 5, {false, false}, 1},
                      RunCase{"ALongerLimitReached", "e0e0e0e0e0", 5, {true, false}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ServerErrorRuns, TheCauseIsTheErrorThatEndedTheRun) {
    MirrorList mirrors({QStringLiteral("http://a/")});
    for (int i = 1; i <= 4; ++i)
        mirrors.serverError(0, QStringLiteral("error %1").arg(i));
    EXPECT_EQ(mirrors.downCause(), QStringLiteral("error 3"));
}

// The lists of one pass share their record: a run begun by one queue goes on in the next, and an
// address that one list put down is down for every other list that names it, whatever its own limit.
TEST(ServerErrorRuns, AreSharedByTheListsOfOnePass) {
    const auto health = std::make_shared<ServerHealth>();
    const QString a = QStringLiteral("http://a/"), b = QStringLiteral("http://b/");
    MirrorList manifest({a}, health);
    manifest.serverError(0, QStringLiteral("first"));
    manifest.serverError(0, QStringLiteral("second"));
    MirrorList archives({b, a}, health);
    archives.setServerErrorLimit(3);
    EXPECT_FALSE(archives.down(1));
    archives.serverError(1, QStringLiteral("third"));
    EXPECT_TRUE(archives.down(1));
    EXPECT_TRUE(manifest.down(0));
    EXPECT_EQ(manifest.downCause(), QStringLiteral("third"));
    MirrorList patches({a, b}, health);
    patches.setServerErrorLimit(100);
    EXPECT_TRUE(patches.down(0));
    EXPECT_EQ(patches.pick({}, MirrorList::Clock::time_point{}), 1);
    // a list of its own knows nothing of them
    EXPECT_FALSE(MirrorList({a}).down(0));
}

// A server's Retry-After plus up to half of it again.
struct RetryAfterCase {
    const char* name;
    int askedMs;
    double jitter;
    int waitMs;
};

class RetryAfterSpread : public ::testing::TestWithParam<RetryAfterCase> {};

TEST_P(RetryAfterSpread, AddsUpToHalfOfTheAskedDelay) {
    EXPECT_EQ(RetryAfterMs(GetParam().askedMs, GetParam().jitter), GetParam().waitMs);
}

INSTANTIATE_TEST_SUITE_P(Waits, RetryAfterSpread,
                         ::testing::Values(RetryAfterCase{"NoJitter", 1000, 0.0, 1000},
                                           RetryAfterCase{"HalfJitter", 1000, 0.5, 1250},
                                           RetryAfterCase{"FullJitter", 1000, 1.0, 1500},
                                           RetryAfterCase{"JitterAboveOneIsOne", 1000, 7.0, 1500},
                                           RetryAfterCase{"NegativeJitterIsZero", 1000, -1.0, 1000},
                                           RetryAfterCase{"AtOnceStaysAtOnce", 0, 1.0, 0},
                                           RetryAfterCase{"NegativeIsAtOnce", -20, 1.0, 0},
                                           RetryAfterCase{"TheLongestAsked", 60000, 1.0, 90000}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
