#pragma once

#include "update/control_surface.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <memory>

namespace orvane {

class WindowThread;

// How a download moves the file gauge (Gauge1) and keeps the window alive while it runs.
class FileGauge {
public:
    virtual ~FileGauge() = default;
    virtual void Advance(qint64 bytes) = 0;
    virtual void Reset() = 0;
    // After every chunk and while the transfer waits: the window's thread handles its events here.
    virtual void Idle() = 0;
    // How long the transfer may wait for data before Idle runs again.
    virtual int IdleIntervalMs() const = 0;
};

// For a download on the window's thread: changes the gauge directly and processes window events.
class DirectFileGauge final : public FileGauge {
    Q_DISABLE_COPY_MOVE(DirectFileGauge)

public:
    explicit DirectFileGauge(ControlSurface& surface) : surface_(surface) {}
    void Advance(qint64 bytes) override { surface_.AdvanceGauge(Gauge::File, bytes); }
    void Reset() override { surface_.SetGaugePos(Gauge::File, 0); }
    void Idle() override { surface_.ProcessEvents(); }
    int IdleIntervalMs() const override { return 20; } // keeps the window responsive

private:
    ControlSurface& surface_;
};

// For a download on a worker: hands the changes to the window's thread without waiting. Bytes are
// gathered and handed over at most about every 15 ms (and while the transfer waits), so a fast
// transfer posts a few events per second instead of one per chunk; the changes keep their order with
// the worker's other steps, and the reset comes last.
class HandedOverFileGauge final : public FileGauge {
    Q_DISABLE_COPY_MOVE(HandedOverFileGauge)

public:
    HandedOverFileGauge(WindowThread& window, ControlSurface& surface);
    ~HandedOverFileGauge() override;
    void Advance(qint64 bytes) override;
    void Reset() override;
    void Idle() override;
    int IdleIntervalMs() const override { return 250; }

private:
    void HandOver();

    struct Pending {
        std::atomic<qint64> bytes{0};
        std::atomic<bool> posted{false};
    };
    WindowThread& window_;
    ControlSurface& surface_;
    // shared with the posted steps, which may run after this object is gone
    std::shared_ptr<Pending> pending_;
    QElapsedTimer sinceHandOver_;
};

struct DownloadContext {
    std::atomic<bool>& StopRequest;
    FileGauge& Gauge;
    QString UserAgent = DefaultUserAgent();

    // The launcher executable's file name.
    static QString DefaultUserAgent();
};

// Fetches `url` (http or https; redirections followed) into `destination`, in 1024-byte chunks that
// move the file gauge. True when the whole body arrived. False, leaving the destination untouched,
// when the URL could not be opened or the server answered with an error status; false, removing the
// partly written file, when the transfer broke off; false, keeping what arrived, on a stop request.
// A file that cannot be written raises IoError. The gauge is back at 0 when the call returns normally.
bool DownloadFile(const QString& url, const QString& destination, DownloadContext& context);

// The address as it goes on the wire: blanks, control and non-ASCII characters (as UTF-8)
// percent-encoded, everything else as given. curl refuses such characters outright.
QByteArray WireUrl(const QString& url);

} // namespace orvane
