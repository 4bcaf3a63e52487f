#pragma once

#include "update/control_surface.h"

#include <QString>
#include <QStringList>
#include <QThread>

#include <functional>

namespace orvane::test {

// A ControlSurface that records every call in order, as text:
//   "status:<text>", "notice:<0|1>", "max:<file|total>:<n>", "pos:<file|total>:<n>" (the clamped
//   position), "play:<0|1>", "fullcheck:<0|1>", "repaint".
// ProcessEvents is not recorded (it runs after every chunk); it processes Qt events and then calls
// OnProcessEvents, through which a test acts "during" a download on the window's thread.
class RecordingSurface final : public ControlSurface {
public:
    RecordingSurface() : owner_(QThread::currentThread()) {}

    void SetStatus(const QString& text) override;
    void SetSelfUpdateNoticeVisible(bool visible) override;
    void SetGaugeMax(Gauge gauge, qint64 maximum) override;
    void SetGaugePos(Gauge gauge, qint64 position) override;
    qint64 GaugePos(Gauge gauge) const override;
    void SetPlayVisible(bool visible) override;
    void SetFullCheckEnabled(bool enabled) override;
    void Repaint() override;
    void ProcessEvents() override;

    std::function<void()> OnProcessEvents;

    QStringList calls;
    QStringList callsStartingWith(const QString& prefix) const;
    int processEventsCount = 0;
    int offThreadCalls = 0; // calls made from another thread than the window's
    QString status = QStringLiteral("... Loading ...");
    bool playVisible = false;
    bool fullCheckEnabled = true;
    qint64 max[2] = {100, 100};
    qint64 pos[2] = {0, 0};

private:
    void record(const QString& call);
    QThread* owner_;
};

} // namespace orvane::test
