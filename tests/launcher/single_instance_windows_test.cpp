// One launcher per game folder on Windows: the named mutex, and the raise request over a named pipe.
#include "launcher/single_instance.h"

#include "tests/support/testutil.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace orvane;
using orvane::test::WaitUntil;

// The first lock of a folder's key is held; a second one of the same key, even in this process, is not
// while the first lives, and is free again once it went; another key is apart.
TEST(SingleInstanceWindowsTest, OneHolderPerKey) {
    const InstanceNames names =
        InstanceNamesFor(QStringLiteral("C:/state"), QString(), QStringLiteral("L2-0123456789ab"));
    EXPECT_EQ(names.lockPath, QStringLiteral("C:/state/L2-0123456789ab.lock"));
    EXPECT_TRUE(names.serverName.endsWith(QStringLiteral("-L2-0123456789ab")));
    EXPECT_FALSE(names.serverName.contains(u'\\'));
    {
        const InstanceLock first(names.lockPath);
        EXPECT_TRUE(first.held());
        const InstanceLock second(names.lockPath);
        EXPECT_FALSE(second.held());
        const InstanceLock other(QStringLiteral("C:/state/Other-0123456789ab.lock"));
        EXPECT_TRUE(other.held());
    }
    const InstanceLock again(names.lockPath);
    EXPECT_TRUE(again.held());
}

// A later start's request reaches the running launcher over its pipe and is answered by the close; with
// nobody listening it is refused at once.
TEST(SingleInstanceWindowsTest, RaiseRequestOverThePipe) {
    const QString name =
        InstanceNamesFor(QString(), QString(), QStringLiteral("Raise-0123456789ab")).serverName;
    EXPECT_FALSE(AskToRaise(name, 500));

    RaiseRequests requests(name);
    QSignalSpy raised(&requests, &RaiseRequests::raiseRequested);
    std::atomic<int> answer{-1};
    std::thread later([&] { answer = AskToRaise(name, 10000) ? 1 : 0; });
    EXPECT_TRUE(WaitUntil([&] { return answer.load() >= 0; }));
    later.join();
    EXPECT_EQ(answer.load(), 1);
    EXPECT_EQ(raised.count(), 1);
}
