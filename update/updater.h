#pragma once

#include "update/control_surface.h"
#include "update/download.h"
#include "update/state.h"
#include "update/update_thread.h"
#include "update/window_thread.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace orvane {

// The launch pass, the full-check pass and their worker. Lives on the window's thread and is driven
// by the main window: GetUpdates at first activation, ImgBtn2Click on the full-check button, and
// StopAndWait from the close sequence. One pass runs at a time.
class Updater final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Updater)

public:
    Updater(SharedState& state, ControlSurface& surface, QObject* parent = nullptr);
    // Stops a running worker and waits for it.
    ~Updater() override;

    // Steps that other parts of the launcher provide; both run on the window's thread and may raise.
    // Called by the launch pass while the self-update check is pending (SelfUpdateState 1).
    std::function<void()> CheckSelfUpdate;
    // Called by a full check when the manifest's [misc] ModifyHost is not exactly "0".
    std::function<void()> ModifyHosts;
    // Sent with every request.
    QString UserAgent = DownloadContext::DefaultUserAgent();

    void GetUpdates();
    void ImgBtn2Click();

    bool PassRunning() const { return passRunning_; }
    bool WorkerRunning() const { return UpdateThread_.Running(); }
    // True while a pass's step (a download included) is on the window thread's stack; the close
    // sequence finishes only after WindowThreadWorkEnded.
    bool BusyOnWindowThread() const { return windowDepth_ > 0; }

    // The close sequence: raises the stop request, makes a download on the window's thread end at its
    // next chunk, and waits for the worker while still carrying out its window steps.
    void StopAndWait();

    // For downloads made on the window's thread by the hooks (the self-update's archive).
    DownloadContext WindowDownloadContext() { return {state_.StopRequest, directGauge_, UserAgent}; }

Q_SIGNALS:
    void WindowThreadWorkEnded();
    void WorkerEnded();

private:
    class PassOnWindowThread;

    void StartWorker(QStringList& files);
    void GetUpdate(QStringList& Files); // on the worker
    void BeginPass();
    void FinishPass(const QString& failure); // failure: the status that replaces the usual one
    void OnWorkerEnded();

    SharedState& state_;
    ControlSurface& surface_;
    WindowThread window_;
    DirectFileGauge directGauge_;
    bool passRunning_ = false;
    int windowDepth_ = 0;
    UpdateThread UpdateThread_;
};

} // namespace orvane
