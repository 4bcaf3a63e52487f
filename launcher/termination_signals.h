#pragma once

#include "util/unique_fd.h"

#include <QObject>

#include <memory>
#include <signal.h>

class QAbstractNativeEventFilter;
class QSocketNotifier;

namespace orvane {

// Turns SIGTERM, SIGINT and SIGHUP into `received` on the thread that made the object, so a launcher
// asked to end by the system or the session closes as it does when the player clicks EXIT: the pass
// stops, the manifest goes and the close is logged. The handler only writes the signal's number to a
// pipe. A second such signal, once the first was received, ends the process as it would have without
// this object. One object at a time; the signals' earlier handling comes back when it goes.
// On Windows (launcher/termination_signals_win.cpp) the session's end is the message WM_ENDSESSION to
// the program's windows, seen by a filter on the application's native events: `received` is emitted
// once, with WM_ENDSESSION's number, while the message is handled, since the system ends the process
// once its windows have answered it.
class TerminationSignals final : public QObject {
    Q_OBJECT
public:
    // Throws Error when the pipe cannot be made or a handler cannot be installed.
    TerminationSignals();
    ~TerminationSignals() override;
    Q_DISABLE_COPY_MOVE(TerminationSignals)

Q_SIGNALS:
    void received(int signalNumber);

private:
#ifdef Q_OS_WIN
    std::unique_ptr<QAbstractNativeEventFilter> filter_;
#else
    void readPending();

    UniqueFd readEnd_{-1};
    UniqueFd writeEnd_{-1};
    QSocketNotifier* notifier_ = nullptr;
    struct sigaction previous_[3] = {};
#endif
};

// "SIGTERM", "SIGINT", "SIGHUP" ("WM_ENDSESSION" on Windows), or the number.
QString SignalName(int signalNumber);

} // namespace orvane
