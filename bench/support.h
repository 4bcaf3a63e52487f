// Small helpers shared by the benchmark programs.
#pragma once

#include "update/control_surface.h"

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <limits>

namespace orvane::bench {

inline qint64 ResidentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// A window that takes every change and shows nothing; it counts the gauge changes.
class NullSurface final : public ControlSurface {
public:
    void SetStatus(const QString& text) override { status = text; }
    void SetSelfUpdateNoticeVisible(bool) override {}
    void SetGaugeMax(Gauge gauge, qint64 maximum) override { max_[int(gauge)] = maximum; }
    void SetGaugePos(Gauge gauge, qint64 position) override {
        ++changes;
        pos_[int(gauge)] = std::clamp<qint64>(position, 0, max_[int(gauge)]);
    }
    qint64 GaugePos(Gauge gauge) const override { return pos_[int(gauge)]; }
    void SetPlayVisible(bool) override {}
    void SetFullCheckEnabled(bool) override {}
    void Repaint() override {}
    void ProcessEvents() override {}

    qint64 changes = 0;
    QString status;

private:
    qint64 max_[2] = {std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max()};
    qint64 pos_[2] = {0, 0};
};

inline double Seconds(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e9;
}

} // namespace orvane::bench
