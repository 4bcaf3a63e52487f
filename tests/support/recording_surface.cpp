/*
 * Setters keep the state a window would show, where there is a field for it, and then append one
 * line of text to the shared call list through record(), which also counts calls from a foreign
 * thread. Gauge positions stay between 0 and the gauge's maximum, so tests see the clamped value,
 * not the requested one. ProcessEvents stays out of the list: it bumps a counter, runs Qt's events
 * and then the test's hook.
 */
#include "tests/support/recording_surface.h"

#include <QCoreApplication>

#include <algorithm>

namespace orvane::test {

namespace {
const char* GaugeName(Gauge gauge) {
    return gauge == Gauge::File ? "file" : "total";
}
int Index(Gauge gauge) {
    return gauge == Gauge::File ? 0 : 1;
}
} // namespace

void RecordingSurface::record(const QString& call) {
    if (QThread::currentThread() != owner_)
        ++offThreadCalls;
    calls.append(call);
}

void RecordingSurface::SetStatus(const QString& text) {
    status = text;
    record(QStringLiteral("status:") + text);
}

void RecordingSurface::SetSelfUpdateNoticeVisible(bool visible) {
    record(QStringLiteral("notice:%1").arg(int(visible)));
}

void RecordingSurface::SetGaugeMax(Gauge gauge, qint64 maximum) {
    max[Index(gauge)] = maximum;
    // Lowering the maximum pulls the position down without a "pos:" line: position 80 becomes 50
    // under a maximum of 50. The maximum must not be negative, as std::clamp needs ordered bounds.
    pos[Index(gauge)] = std::clamp<qint64>(pos[Index(gauge)], 0, maximum);
    record(QStringLiteral("max:%1:%2").arg(QLatin1String(GaugeName(gauge))).arg(maximum));
}

void RecordingSurface::SetGaugePos(Gauge gauge, qint64 position) {
    // Clamped against the maximum in force now, so set that first: under the initial 100 a
    // position of 250 is stored as 100, and a later, larger maximum does not bring 250 back.
    pos[Index(gauge)] = std::clamp<qint64>(position, 0, max[Index(gauge)]);
    record(QStringLiteral("pos:%1:%2").arg(QLatin1String(GaugeName(gauge))).arg(pos[Index(gauge)]));
}

qint64 RecordingSurface::GaugePos(Gauge gauge) const {
    return pos[Index(gauge)];
}

void RecordingSurface::SetPlayVisible(bool visible) {
    playVisible = visible;
    record(QStringLiteral("play:%1").arg(int(visible)));
}

void RecordingSurface::SetFullCheckEnabled(bool enabled) {
    fullCheckEnabled = enabled;
    record(QStringLiteral("fullcheck:%1").arg(int(enabled)));
}

void RecordingSurface::Repaint() {
    record(QStringLiteral("repaint"));
}

void RecordingSurface::ProcessEvents() {
    if (QThread::currentThread() != owner_)
        ++offThreadCalls;
    ++processEventsCount;
    QCoreApplication::processEvents();
    if (OnProcessEvents)
        OnProcessEvents();
}

QStringList RecordingSurface::callsStartingWith(const QString& prefix) const {
    QStringList matching;
    for (const QString& call : calls) {
        if (call.startsWith(prefix))
            matching.append(call);
    }
    return matching;
}

} // namespace orvane::test
