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
    virtual void status(const QString& text) = 0;
    virtual void busy(bool busy) = 0;
    virtual void fileProgress(qint64 done, qint64 total) = 0;
    virtual void totalProgress(qint64 done, qint64 total) = 0;
    virtual void selfUpdateStarted() = 0;
    // Something the pass left alone on purpose, for the record of the pass.
    virtual void note(const QString& text) = 0;
};

// The bytes of one download as they arrive, handed to the reporter at most every 15 ms so that a fast
// transfer costs the window a few updates a second instead of one per chunk. Starts at 0 of `total`
// and ends back at 0.
class DownloadProgress final {
    Q_DISABLE_COPY_MOVE(DownloadProgress)

public:
    DownloadProgress(PassReporter& reporter, qint64 total) : reporter_(reporter), total_(total) {
        reporter_.fileProgress(0, total_);
        sinceReport_.start();
    }
    ~DownloadProgress() { reporter_.fileProgress(0, total_); }

    void add(qint64 bytes) {
        done_ += bytes;
        if (sinceReport_.elapsed() >= 15) {
            reporter_.fileProgress(done_, total_);
            sinceReport_.restart();
        }
    }

private:
    PassReporter& reporter_;
    const qint64 total_;
    qint64 done_ = 0;
    QElapsedTimer sinceReport_;
};

} // namespace orvane
