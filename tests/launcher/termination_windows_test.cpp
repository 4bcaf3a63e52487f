// The session's end on Windows: WM_ENDSESSION as Qt hands its windows' messages to the native filters.
#include "launcher/termination_signals.h"

#include <QAbstractEventDispatcher>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <windows.h>

using namespace orvane;

namespace {

// What Qt's window procedure does with each message before its own handling.
bool Deliver(UINT message, WPARAM wParam) {
    MSG msg = {};
    msg.message = message;
    msg.wParam = wParam;
    qintptr result = 0;
    return QAbstractEventDispatcher::instance()->filterNativeEvent("windows_generic_MSG", &msg, &result);
}

} // namespace

// A confirmed end of the session is passed on once, however many windows get it; a query, an end that
// was called off and other messages are not, and Qt's handling is never taken away.
TEST(TerminationWindowsTest, SessionEndPassedOnOnce) {
    TerminationSignals termination;
    QSignalSpy received(&termination, &TerminationSignals::received);
    EXPECT_FALSE(Deliver(WM_QUERYENDSESSION, 0));
    EXPECT_FALSE(Deliver(WM_ENDSESSION, FALSE));
    EXPECT_FALSE(Deliver(WM_CLOSE, 0));
    EXPECT_EQ(received.count(), 0);
    EXPECT_FALSE(Deliver(WM_ENDSESSION, TRUE));
    EXPECT_FALSE(Deliver(WM_ENDSESSION, TRUE));
    ASSERT_EQ(received.count(), 1);
    EXPECT_EQ(SignalName(received.first().first().toInt()), QStringLiteral("WM_ENDSESSION"));
}

// Once the object is gone, nothing is passed on to it.
TEST(TerminationWindowsTest, FilterGoesWithTheObject) {
    { TerminationSignals termination; }
    EXPECT_FALSE(Deliver(WM_ENDSESSION, TRUE));
}
