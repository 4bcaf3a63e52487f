#pragma once

#include "update/manifest/manifest.h"
#include "update/pass/pass_context.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace orvane {

class RunLog;

// The launch pass and the full check. Lives on the window's thread; each pass runs on a worker thread of
// its own (the manifest download included) and reports only through the signals below, which reach the
// window queued. One pass runs at a time: a start while one runs does nothing. Every public call is the
// window's thread's.
class UpdateSession final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateSession)

public:
    explicit UpdateSession(SessionConfig config, QObject* parent = nullptr);
    // Stops a running pass and waits for its thread.
    ~UpdateSession() override;

    // Fetches the manifest, runs the self-update check and brings the start-up files up to date. Once per
    // session; a second call does nothing.
    void startLaunchPass();
    // Runs the hosts step when the manifest asks for it, then checks the full-check files against the
    // manifest that the launch pass fetched (fetched now when the launch pass could not).
    void startFullCheck();

    bool running() const { return running_; }
    // The manifest the launch pass downloaded, once it has.
    const std::optional<Manifest>& manifest() const { return manifest_; }

    // The close sequence: a stop request that every transfer, hash and unpack looks at between chunks,
    // then the worker's end. Nothing is reported after stop().
    void stop();
    void wait();

    // Window's thread. Pauses the running pass's downloads: its transfers end keeping what arrived and
    // its steps wait for them; the next pass starts unpaused. A stop still ends everything at once.
    void pause();
    // Window's thread. The paused downloads continue where they ended.
    void resume();
    bool paused() const { return paused_->load(); }

Q_SIGNALS:
    // The status line; `error` marks a text that reports a failure.
    void statusChanged(const QString& text, bool error);
    // The line under it: progress in words, the end state, or a failure's cause.
    void detailChanged(const QString& text, bool error);
    // While busy, the game cannot be started and no full check be asked for.
    void busyChanged(bool busy);
    // Bytes of the current download (total: the entry's size; 0 of it when none runs).
    void fileProgress(qint64 done, qint64 total);
    // Bytes of the whole pass's entries handled so far.
    void totalProgress(qint64 done, qint64 total);
    // A new launcher is being fetched.
    void selfUpdateStarted();
    void passFinished(const orvane::PassResult& result);

private:
    class Worker;

    // A report from a pass's thread, carried out on the window's thread in the order it was made.
    struct Report {
        std::function<void(UpdateSession&)> deliver;
        bool evenWhenStopped = false; // the pass's end, which the session itself needs
    };

    void start(PassKind kind);
    void onWorkerFinished(const PassResult& result, const std::optional<Manifest>& fetched,
                          std::chrono::steady_clock::time_point fetchedAt);
    // Any thread. Reports wait here under our own lock, which race detectors can follow; only one
    // wake-up at a time goes through Qt's event queue.
    void queueReport(Report report);
    Q_INVOKABLE void deliverReports();

    // the switch every transfer queue of a pass looks at (through config_.transfers)
    const std::shared_ptr<std::atomic<bool>> paused_;
    const SessionConfig config_;
    std::optional<Manifest> manifest_;
    std::chrono::steady_clock::time_point manifestFetched_; // when manifest_ was downloaded
    bool launched_ = false;
    bool running_ = false;
    std::shared_ptr<std::atomic<bool>> stop_;
    std::mutex reportsMutex_;
    std::deque<Report> reports_;
    bool wakePending_ = false;
    std::thread thread_;
};

} // namespace orvane
