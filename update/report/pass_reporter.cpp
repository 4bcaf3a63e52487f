/*
 * Measures one download as its chunks arrive and puts its progress into words. add() sums the
 * bytes and looks at two timers: one limits the file gauge, the other spaces the speed samples
 * that DownloadDetail turns into the detail line. Nothing runs between chunks, so a stalled
 * transfer leaves the last line standing.
 */
#include "update/report/pass_reporter.h"

#include "util/text.h"

#include <QCoreApplication>

#include <QLocale>

#include <cmath>

namespace orvane {

namespace {
constexpr qint64 GaugeIntervalMs = 15;
constexpr qint64 SampleIntervalMs = 250;
// weight of the newest sample: the speed follows a change within a few seconds
constexpr double Smoothing = 0.25;
} // namespace

QString DownloadDetail(qint64 done, qint64 total, double bytesPerSecond) {
    QString text = total > 0 ? QCoreApplication::translate("PassReporter", "%1 of %2")
                                   .arg(FormatBytes(done), FormatBytes(total))
                             : FormatBytes(done);
    if (bytesPerSecond <= 0)
        return text;
    text += QStringLiteral(" \u00b7 %1/s").arg(FormatBytes(qint64(bytesPerSecond)));
    if (total > done) {
        // Rounded up, so an unfinished download never shows 0:00; 70,000,000 bytes left at
        // 5,000,000 a second give 0:14.
        const qint64 seconds = qint64(std::ceil(double(total - done) / bytesPerSecond));
        text += QCoreApplication::translate("PassReporter", " \u00b7 %1:%2 left")
                    .arg(seconds / 60)
                    .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    }
    return text;
}

DownloadProgress::DownloadProgress(PassReporter& reporter, qint64 total, Gauge gauge)
    : reporter_(reporter), total_(total), drivesGauge_(gauge == Gauge::Drive) {
    if (drivesGauge_)
        reporter_.fileProgress(0, total_);
    sinceGauge_.start();
    sinceSample_.start();
}

DownloadProgress::~DownloadProgress() {
    if (drivesGauge_)
        reporter_.fileProgress(0, total_);
}

void DownloadProgress::setTotal(qint64 length) {
    // An unknown length, 0 or less, leaves the total as it was.
    if (length > 0)
        total_ = length;
}

void DownloadProgress::add(qint64 bytes) {
    done_ += bytes;
    if (drivesGauge_ && sinceGauge_.elapsed() >= GaugeIntervalMs) {
        reporter_.fileProgress(done_, total_);
        sinceGauge_.restart();
    }
    const qint64 elapsed = sinceSample_.elapsed();
    if (elapsed >= SampleIntervalMs) {
        const double rate = double(done_ - doneAtSample_) * 1000.0 / double(elapsed);
        // While the speed is 0 the sample is taken whole; later ones are blended: a rate of
        // 2,000,000 after 4,000,000 gives 0.25 * 2,000,000 + 0.75 * 4,000,000 = 3,500,000.
        speed_ = speed_ <= 0 ? rate : Smoothing * rate + (1 - Smoothing) * speed_;
        doneAtSample_ = done_;
        sinceSample_.restart();
        reporter_.detail(DownloadDetail(done_, total_, speed_), false);
    }
}

} // namespace orvane
