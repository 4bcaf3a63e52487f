#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QtGlobal>

namespace orvane {

// What the steps of a pass tell the window. Called on the pass's thread; the session turns each call
// into a queued signal.
class PassReporter {
public:
    virtual ~PassReporter() = default;
    // The status line; `error` marks a text that reports a failure.
    virtual void status(const QString& text, bool error) = 0;
    // The line under it: progress in words, the end state, the cause of a failure.
    virtual void detail(const QString& text, bool error) = 0;
    virtual void busy(bool busy) = 0;
    virtual void fileProgress(qint64 done, qint64 total) = 0;
    virtual void totalProgress(qint64 done, qint64 total) = 0;
    virtual void selfUpdateStarted() = 0;
    // Something the pass left alone on purpose, for the record of the pass.
    virtual void note(const QString& text) = 0;
    // A transfer as it ended, for the record of the pass.
    virtual void request(const QString& url, long httpStatus, qint64 bytes) = 0;
};

// "12.3 of 80.0 MB · 5.2 MB/s · 0:14 left"; the speed and time are left out while unknown.
QString DownloadDetail(qint64 done, qint64 total, double bytesPerSecond);

// The bytes of one download as they arrive, handed to the reporter at most every 15 ms (the gauge) and
// every 250 ms (the detail line, with a speed smoothed over a few seconds), so that a fast transfer
// costs the window a few updates a second instead of one per chunk. Starts at 0 of `total` and ends back
// at 0; with Gauge::Leave it tells the detail line alone (the gauges are another's).
class DownloadProgress final {
    Q_DISABLE_COPY_MOVE(DownloadProgress)

public:
    enum class Gauge { Drive, Leave };
    DownloadProgress(PassReporter& reporter, qint64 total, Gauge gauge = Gauge::Drive);
    ~DownloadProgress();

    void add(qint64 bytes);
    // The length the server announced, when it announced one: the gauge's end.
    void setTotal(qint64 length);

private:
    PassReporter& reporter_;
    qint64 total_;
    const bool drivesGauge_;
    qint64 done_ = 0;
    qint64 doneAtSample_ = 0;
    double speed_ = 0; // bytes per second, smoothed; 0 until the first sample
    QElapsedTimer sinceGauge_;
    QElapsedTimer sinceSample_;
};

} // namespace orvane
