#include "launcher/termination_signals.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>

#include <windows.h>

namespace orvane {
namespace {

// Sees the messages Qt's windows receive; the session's end (WM_ENDSESSION with the end confirmed)
// reaches every top-level window, hidden ones included, and is passed on once.
class SessionEndFilter final : public QAbstractNativeEventFilter {
public:
    explicit SessionEndFilter(TerminationSignals* owner) : owner_(owner) {}

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* /*result*/) override {
        if (eventType != "windows_generic_MSG" || passedOn_)
            return false;
        const MSG* msg = static_cast<const MSG*>(message);
        if (msg->message == WM_ENDSESSION && msg->wParam) {
            passedOn_ = true;
            Q_EMIT owner_->received(int(WM_ENDSESSION));
        }
        // Qt's own handling follows (aboutToQuit)
        return false;
    }

private:
    TerminationSignals* owner_;
    bool passedOn_ = false;
};

} // namespace

TerminationSignals::TerminationSignals() : filter_(std::make_unique<SessionEndFilter>(this)) {
    QCoreApplication::instance()->installNativeEventFilter(filter_.get());
}

TerminationSignals::~TerminationSignals() {
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeNativeEventFilter(filter_.get());
}

QString SignalName(int signalNumber) {
    if (signalNumber == int(WM_ENDSESSION))
        return QStringLiteral("WM_ENDSESSION");
    return QString::number(signalNumber);
}

} // namespace orvane
