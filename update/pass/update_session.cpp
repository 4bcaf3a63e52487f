#include "update/pass/update_session.h"

#include "game/hosts.h"
#include "update/install/selfupdate.h"
#include "update/install/withdrawn_files.h"
#include "update/manifest/object_path.h"
#include "update/net/mirror_list.h"
#include "update/pass/disk_room.h"
#include "update/pass/entry_check.h"
#include "update/pass/entry_fetch.h"
#include "update/pass/manifest_step.h"
#include "update/pass/pass_end.h"
#include "update/report/pass_reporter.h"
#include "util/errors.h"
#include "util/run_log.h"
#include "util/thread_name.h"

#include <QCoreApplication>

#include <algorithm>
#include <exception>

namespace orvane {

namespace {

// Ends the fetch step at the first write a full disk refused.
struct DiskFullHalt {};

// Every queue of one pass shares what servers answered; the next pass begins afresh.
SessionConfig WithServerHealth(SessionConfig config) {
    config.transfers.serverHealth = std::make_shared<ServerHealth>();
    return config;
}

QString ErrorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QCoreApplication::translate("UpdateSession", "unknown error");
    }
}

} // namespace

// One pass on its own thread: the order of its steps, and the reporter they report through. Everything
// it tells the window is queued to the window's thread and emitted there as a signal of the session; it
// never waits for the window.
class UpdateSession::Worker final : public PassReporter {
    Q_DISABLE_COPY_MOVE(Worker)

public:
    Worker(UpdateSession& session, const SessionConfig& config, std::shared_ptr<std::atomic<bool>> stop,
           std::optional<Manifest> manifest, std::chrono::steady_clock::time_point fetchedAt)
        : session_(session), stopFlag_(std::move(stop)),
          config_(WithServerHealth(config)), context_{config_, *stopFlag_, *this},
          manifest_(std::move(manifest)), fetchedAt_(fetchedAt) {}

    void run(PassKind kind) {
        result_.kind = kind;
        const qint64 limit = config().transfers.maxBytesPerSecond;
        context_.log(
            QStringLiteral("%1: begins, up to %2 transfers at once, %3")
                .arg(kind == PassKind::Launch ? QStringLiteral("launch pass") : QStringLiteral("full check"))
                .arg(config().transfers.maxConnections)
                .arg(limit > 0 ? QStringLiteral("at most %1 bytes/s").arg(limit)
                               : QStringLiteral("no speed limit")));
        try {
            if (kind == PassKind::Launch)
                launchPass();
            else
                fullCheck();
        } catch (...) {
            result_.error = ErrorText(std::current_exception());
            // however the pass ended, the game can be started and a full check asked for
            busy(false);
        }
        result_.stopped = context_.stop.load();
        logResult();
        session_.queueReport({[result = result_, manifest = manifest_, at = fetchedAt_](
                                  UpdateSession& session) { session.onWorkerFinished(result, manifest, at); },
                              true});
    }

    // PassReporter: each call becomes a report, carried out on the window's thread in order with every
    // other; a report still queued when the window asked for the stop is dropped there.
    void status(const QString& text, bool error) override {
        post([text, error](UpdateSession& session) { Q_EMIT session.statusChanged(text, error); });
    }
    void detail(const QString& text, bool error) override {
        post([text, error](UpdateSession& session) { Q_EMIT session.detailChanged(text, error); });
    }
    void busy(bool busy) override {
        post([busy](UpdateSession& session) { Q_EMIT session.busyChanged(busy); });
    }
    void fileProgress(qint64 done, qint64 total) override {
        post([done, total](UpdateSession& session) { Q_EMIT session.fileProgress(done, total); });
    }
    void totalProgress(qint64 done, qint64 total) override {
        post([done, total](UpdateSession& session) { Q_EMIT session.totalProgress(done, total); });
    }
    void selfUpdateStarted() override {
        post([](UpdateSession& session) { Q_EMIT session.selfUpdateStarted(); });
    }
    void note(const QString& text) override {
        context_.log(QStringLiteral("note: ") + text);
        result_.notes.append(text);
    }
    void request(const QString& url, long httpStatus, qint64 bytes) override {
        downloadedBytes_ += bytes;
        if (context_.config.log != nullptr)
            context_.config.log->request(url, int(httpStatus), bytes);
    }

private:
    template <typename Deliver> void post(Deliver deliver) {
        session_.queueReport({std::move(deliver), false});
    }

    const SessionConfig& config() const { return context_.config; }
    bool stopped() const { return context_.stop.load(); }

    void logResult() const {
        const QString pass =
            result_.kind == PassKind::Launch ? QStringLiteral("launch pass") : QStringLiteral("full check");
        for (const FailedEntry& failure : result_.failures)
            context_.log(
                QStringLiteral("%1: %2 could not be updated: %3").arg(pass, failure.name, failure.reason));
        if (!result_.error.isEmpty())
            context_.log(QStringLiteral("%1: ended by an error: %2").arg(pass, result_.error));
        context_.log(QStringLiteral("%1: ends%2, %3 failed, %4 bytes downloaded, %5 bytes written, %6 files "
                                    "rebuilt from patches")
                         .arg(pass, result_.stopped ? QStringLiteral(" (stopped)") : QString())
                         .arg(result_.failures.size())
                         .arg(downloadedBytes_)
                         .arg(tally_.writtenBytes)
                         .arg(tally_.rebuiltFromPatches));
    }

    bool fetchManifest() {
        std::optional<Manifest> fetched = FetchTrustedManifest(context_);
        if (!fetched)
            return false;
        manifest_ = std::move(fetched);
        fetchedAt_ = std::chrono::steady_clock::now();
        return true;
    }

    // A release published during the pass replaced an archive it needed: the list once more. True when
    // it names a newer release, which the pass then finishes on.
    bool fetchNewerManifest() {
        const std::optional<qint64> serial = manifest_->release.serial;
        const QByteArray before = manifest_->unsignedText();
        std::optional<Manifest> fetched = FetchTrustedManifest(context_);
        if (!fetched)
            return false;
        const bool newer = serial && fetched->release.serial ? *fetched->release.serial > *serial
                                                             : fetched->unsignedText() != before;
        context_.log(newer ? QStringLiteral("manifest: a newer release was published during the pass")
                           : QStringLiteral("manifest: still the same release"));
        if (!newer)
            return false;
        manifest_ = std::move(fetched);
        fetchedAt_ = std::chrono::steady_clock::now();
        return true;
    }

    void launchPass() {
        const bool fetched = fetchManifest();
        if (stopped())
            return; // the window is closing: no further step
        busy(false);
        if (!fetched)
            return;
        if (manifest_->self) {
            const SelfUpdateContext self{config().gameDir,
                                         archiveBases(),
                                         config().transfers,
                                         config().userAgent,
                                         config().launcherName,
                                         config().scriptRunner,
                                         context_.stop,
                                         *this,
                                         context_.hashesRequired(),
                                         ArchiveSourcePath(manifest_->release, *manifest_->self)};
            if (RunSelfUpdate(*manifest_->self, self) == SelfUpdateOutcome::Stopped)
                return;
        }
        // also after a restart script was started: the launcher runs until the script ends it
        deleteWithdrawnFiles();
        updateEntries(EntryList::Startup);
    }

    void fullCheck() {
        status(QString(), false);
        // a check after a failed launch pass asks for the manifest again, and so does one long after it
        const bool old = std::chrono::steady_clock::now() - fetchedAt_ >= config().manifestMaxAge;
        if ((!manifest_ || old) && !fetchManifest())
            return;
        if (stopped())
            return;
        if (manifest_->misc.modifiesHosts())
            redirectHosts();
        if (stopped())
            return;
        deleteWithdrawnFiles();
        updateEntries(EntryList::FullCheck);
    }

    // Files the release no longer publishes go while they are as it last published them.
    void deleteWithdrawnFiles() {
        if (manifest_->removed.empty())
            return;
        const WithdrawnOutcome outcome =
            DeleteWithdrawnFiles(*manifest_, config().gameDir, config().launcherName, context_.stop);
        for (const QString& path : outcome.deleted)
            context_.log(QStringLiteral("%1: deleted, no longer published").arg(path));
        for (const QString& kept : outcome.kept)
            context_.log(QStringLiteral("no longer published, kept: %1").arg(kept));
    }

    // A player without the right to change the hosts file still gets the game's files; the record says
    // which lines an administrator can add instead.
    void redirectHosts() {
        try {
            ModifyHosts(manifest_->misc.serverAddress(), config().hostsFile);
        } catch (const IoError& error) {
            note(QStringLiteral("The login names could not be pointed at %1 (%2); an administrator can add "
                                "these lines to %3: %4")
                     .arg(manifest_->misc.serverAddress(), error.message(), config().hostsFile,
                          RedirectionLines(manifest_->misc.serverAddress()).join(QStringLiteral(" / "))));
            hostsRefused_ = true;
        }
    }

    using Failures = std::vector<std::pair<std::size_t, FailedEntry>>;

    // Checks every entry of `list`, then fetches those that differ. A release published during the pass
    // that replaced an archive it needed makes it read the list once more and finish on the newer
    // release, checking every file again: the folder ends as one release, or the pass reports failures.
    void updateEntries(EntryList list) {
        busy(true);
        std::vector<FileEntry> entries = manifest_->entries(list);
        Failures failures;
        qint64 needBytes = 0;
        PassEnd end;
        end.kind = result_.kind;
        end.failures = &result_.failures;
        end.hostsRefused = hostsRefused_;
        if (checkAndFetch(entries, failures, needBytes, end) && !stopped() && fetchNewerManifest() &&
            !stopped()) {
            entries = manifest_->entries(list);
            failures.clear();
            checkAndFetch(entries, failures, needBytes, end);
        }
        std::sort(failures.begin(), failures.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& [index, failure] : failures)
            result_.failures.append(std::move(failure));
        if (result_.kind == PassKind::Launch)
            end.missingFullCheckFiles = MissingFullCheckFiles(*manifest_, config().gameDir);
        ReportPassEnd(*this, end, needBytes, stopped());
    }

    // The total gauge runs over the files while they are checked, then over the entries that need work.
    // True when an entry failed in a way a newer release explains.
    bool checkAndFetch(const std::vector<FileEntry>& entries, Failures& failures, qint64& needBytes,
                       PassEnd& end) {
        bool fetching = false;
        const EntryFailure fail = [&](std::size_t index) {
            const FileEntry& entry = entries[index];
            failures.emplace_back(index, FailedEntry{entry.path.isEmpty() ? entry.key() : entry.fileName(),
                                                     ErrorText(std::current_exception())});
            // a full disk refuses every later entry too: the first refusal ends the pass
            if (fetching && IsDiskFull(std::current_exception()))
                throw DiskFullHalt{};
        };
        const std::vector<std::size_t> differ = CheckEntries(context_, entries, fail);
        needBytes = 0;
        for (const std::size_t index : differ)
            needBytes += entries[index].size;
        totalProgress(0, needBytes);
        context_.log(QStringLiteral("checked %1 files, %2 need their archive (%3 bytes)")
                         .arg(entries.size())
                         .arg(differ.size())
                         .arg(needBytes));
        if (differ.empty() || stopped())
            return false;
        // a file whose version a patch was made from is rebuilt from the patch instead
        std::vector<EntryWork> work = PlanEntryWork(context_, *manifest_, entries, differ);
        if (!roomFor(work, end))
            return false;
        fetching = true;
        try {
            return FetchAndInstall(context_, archiveBases(), work, fail, tally_);
        } catch (const DiskFullHalt&) {
            end.halt = QCoreApplication::translate("UpdateSession", "The disk is full: %1")
                           .arg(failures.back().second.reason);
            context_.log(QStringLiteral("the disk is full: the pass ends at its first refused write"));
            return false;
        }
    }

    // Before the first byte: what the work will download, write and keep must fit on the game folder's
    // disk, else the pass changes nothing and says how much it needs.
    bool roomFor(const std::vector<EntryWork>& work, PassEnd& end) const {
        const DiskRoom room = MeasureDiskRoom(work, config().gameDir, CurrentFileSizes(context_, work));
        if (room.fits())
            return true;
        end.halt = NoRoomText(room);
        end.haltedBeforeWriting = true;
        context_.log(QStringLiteral("not enough room: needs %1 bytes on %2, %3 available; nothing written")
                         .arg(room.needed)
                         .arg(room.mountPoint)
                         .arg(room.available));
        for (const QString& line : room.lines)
            context_.log(QStringLiteral("  ") + line);
        return false;
    }

    // Where archives come from: the update folder, then the mirrors updater.ini names, then those the
    // manifest publishes in [mirrors].
    QStringList archiveBases() const {
        return ArchiveBases(config().updatesUrl, config().mirrors,
                            manifest_ ? manifest_->mirrors : QStringList());
    }

    UpdateSession& session_;
    const std::shared_ptr<std::atomic<bool>> stopFlag_;
    const SessionConfig config_; // the session's, with this pass's own record of server errors
    const PassContext context_;
    std::optional<Manifest> manifest_;
    std::chrono::steady_clock::time_point fetchedAt_; // when manifest_ was downloaded
    PassResult result_;
    bool hostsRefused_ = false;
    // for the end line: every request's body, and what the fetch step put in place
    qint64 downloadedBytes_ = 0;
    FetchTally tally_;
};

namespace {

SessionConfig WithPauseSwitch(SessionConfig config, std::shared_ptr<const std::atomic<bool>> paused) {
    config.transfers.paused = std::move(paused);
    return config;
}

} // namespace

UpdateSession::UpdateSession(SessionConfig config, QObject* parent)
    : QObject(parent), paused_(std::make_shared<std::atomic<bool>>(false)),
      config_(WithPauseSwitch(std::move(config), paused_)),
      stop_(std::make_shared<std::atomic<bool>>(false)) {
    qRegisterMetaType<PassResult>();
}

UpdateSession::~UpdateSession() {
    stop();
    wait();
}

void UpdateSession::startLaunchPass() {
    if (launched_)
        return;
    launched_ = true;
    start(PassKind::Launch);
}

void UpdateSession::startFullCheck() {
    start(PassKind::FullCheck);
}

void UpdateSession::start(PassKind kind) {
    if (running_ || stop_->load())
        return;
    wait(); // the previous pass's thread has returned already; collect it
    running_ = true;
    thread_ = std::thread([this, kind, stop = stop_, manifest = manifest_, at = manifestFetched_] {
        NameThisThread("orvane-pass");
        Worker worker(*this, config_, stop, manifest, at);
        worker.run(kind);
    });
}

void UpdateSession::queueReport(Report report) {
    const std::lock_guard lock(reportsMutex_);
    reports_.push_back(std::move(report));
    if (!wakePending_) {
        wakePending_ = true;
        QMetaObject::invokeMethod(this, "deliverReports", Qt::QueuedConnection);
    }
}

void UpdateSession::deliverReports() {
    {
        const std::lock_guard lock(reportsMutex_);
        wakePending_ = false; // reports queued from here on wake this thread again, if not taken below
    }
    for (;;) {
        Report report;
        {
            const std::lock_guard lock(reportsMutex_);
            if (reports_.empty())
                return;
            report = std::move(reports_.front());
            reports_.pop_front();
        }
        if (report.evenWhenStopped || !stop_->load())
            report.deliver(*this);
    }
}

void UpdateSession::pause() {
    if (running_)
        paused_->store(true);
}

void UpdateSession::resume() {
    paused_->store(false);
}

void UpdateSession::stop() {
    stop_->store(true);
}

void UpdateSession::wait() {
    if (thread_.joinable())
        thread_.join();
    running_ = false;
}

void UpdateSession::onWorkerFinished(const PassResult& result, const std::optional<Manifest>& fetched,
                                     std::chrono::steady_clock::time_point fetchedAt) {
    wait();
    running_ = false;
    paused_->store(false);
    if (fetched) {
        manifest_ = fetched;
        manifestFetched_ = fetchedAt;
    }
    if (!stop_->load())
        Q_EMIT passFinished(result);
}

} // namespace orvane
