#pragma once

#include <QString>

namespace orvane {

enum class Gauge { File, Total }; // Gauge1: bytes of the current archive; Gauge2: entries of the pass

// The few controls of the main window that the update engine changes. Called on the window's thread
// only; the engine hands the worker's changes over to that thread.
class ControlSurface {
public:
    virtual ~ControlSurface() = default;

    virtual void SetStatus(const QString& text) = 0;           // Label3
    virtual void SetSelfUpdateNoticeVisible(bool visible) = 0; // Label5
    virtual void SetGaugeMax(Gauge gauge, qint64 maximum) = 0;
    // Kept between 0 and the gauge's maximum.
    virtual void SetGaugePos(Gauge gauge, qint64 position) = 0;
    virtual qint64 GaugePos(Gauge gauge) const = 0;
    virtual void SetPlayVisible(bool visible) = 0;      // ImgBtn1
    virtual void SetFullCheckEnabled(bool enabled) = 0; // ImgBtn2
    virtual void Repaint() = 0;
    // Lets the window react (repaint, drag, close) during work on its own thread.
    virtual void ProcessEvents() = 0;

    void AdvanceGauge(Gauge gauge, qint64 delta) { SetGaugePos(gauge, GaugePos(gauge) + delta); }
};

} // namespace orvane
