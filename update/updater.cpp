#include "update/updater.h"

#include "update/checksums_ahead.h"
#include "update/crc.h"
#include "util/errors.h"
#include "util/ini.h"
#include "update/manifest.h"
#include "util/paths.h"
#include "util/text.h"
#include "update/unpack.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>

#include <exception>

namespace orvane {

namespace {

const QString AllUpdatedText = QStringLiteral("All the files have been updated");

} // namespace

// The part of a pass that runs on the window's thread. The pass lasts until this ends, or, once a
// worker took over, until the worker ends; the close sequence waits for the last of these to unwind.
class Updater::PassOnWindowThread final {
    Q_DISABLE_COPY_MOVE(PassOnWindowThread)

public:
    explicit PassOnWindowThread(Updater& updater) : updater_(updater) {
        updater_.passRunning_ = true;
        ++updater_.windowDepth_;
    }
    ~PassOnWindowThread() {
        if (!handedOver_)
            updater_.passRunning_ = false;
        if (--updater_.windowDepth_ == 0)
            Q_EMIT updater_.WindowThreadWorkEnded();
    }
    void HandOverToWorker() { handedOver_ = true; }

private:
    Updater& updater_;
    bool handedOver_ = false;
};

Updater::Updater(SharedState& state, ControlSurface& surface, QObject* parent)
    : QObject(parent), state_(state), surface_(surface), directGauge_(surface) {}

Updater::~Updater() {
    StopAndWait();
}

void Updater::GetUpdates() {
    if (passRunning_ || state_.StopRequest.load() || !state_.isSetUp())
        return;
    PassOnWindowThread pass(*this);

    const QString manifest = state_.manifestPath();
    try {
        DownloadContext context = WindowDownloadContext();
        const bool ok =
            DownloadFile(state_.SettingsList->at(1) + QStringLiteral("updates.lst"), manifest, context);
        if (state_.StopRequest.load())
            return; // the window is closing: no further step
        if (ok) {
            LoadFileLists(int(ListKind::Startup), state_);
            surface_.SetStatus(QString());
        } else {
            surface_.SetStatus(QStringLiteral("ERROR: LST file not found"));
        }
    } catch (...) {
        if (!state_.StopRequest.load()) {
            surface_.SetPlayVisible(true);
            surface_.SetFullCheckEnabled(true);
            surface_.Repaint();
        }
        throw;
    }
    surface_.SetPlayVisible(true);
    surface_.SetFullCheckEnabled(true);
    surface_.Repaint();

    if (!QFileInfo::exists(manifest))
        return;
    if (state_.SelfUpdateState == 1 && CheckSelfUpdate) {
        CheckSelfUpdate();
        if (state_.StopRequest.load())
            return;
    }
    if (state_.FirstPass) {
        StartWorker(*state_.StartupList);
        pass.HandOverToWorker();
    }
}

void Updater::ImgBtn2Click() {
    // a click while a pass runs, or once the window is closing, does nothing at all
    if (passRunning_ || state_.StopRequest.load() || !state_.isSetUp())
        return;
    PassOnWindowThread pass(*this);

    state_.FirstPass = false;
    LoadFileLists(int(ListKind::FullCheck), state_);
    surface_.SetStatus(QString());
    const QString manifest = state_.manifestPath();
    if (!QFileInfo::exists(manifest))
        return;
    const QString modifyHost = IniFile(manifest).ReadString(
        QStringLiteral("misc"), QStringLiteral("ModifyHost"), QStringLiteral("0"));
    if (modifyHost != QStringLiteral("0") && ModifyHosts)
        ModifyHosts();
    if (state_.StopRequest.load())
        return;
    StartWorker(*state_.FullCheckList);
    pass.HandOverToWorker();
}

void Updater::StopAndWait() {
    state_.StopRequest.store(true);
    if (UpdateThread_.Running()) {
        // The worker's window steps are carried out meanwhile, so it always reaches its end.
        QEventLoop loop;
        connect(this, &Updater::WorkerEnded, &loop, &QEventLoop::quit);
        if (UpdateThread_.Running())
            loop.exec();
    }
    UpdateThread_.Join();
}

void Updater::StartWorker(QStringList& files) {
    UpdateThread_.Start([this, &files] { GetUpdate(files); },
                        [this] { window_.Post([this] { OnWorkerEnded(); }); });
}

void Updater::OnWorkerEnded() {
    UpdateThread_.Join();
    passRunning_ = false;
    Q_EMIT WorkerEnded();
}

void Updater::BeginPass() {
    surface_.SetPlayVisible(false);
    surface_.SetFullCheckEnabled(false);
}

void Updater::FinishPass(const QString& failure) {
    surface_.SetGaugePos(Gauge::Total, 0);
    surface_.SetGaugePos(Gauge::File, 0);
    surface_.SetPlayVisible(true);
    surface_.SetFullCheckEnabled(true);
    surface_.Repaint();
    QString status;
    if (!state_.FirstPass)
        status = AllUpdatedText;
    state_.FirstPass = false;
    // a pass that left a file behind says which, instead of claiming success
    if (!failure.isNull())
        status = failure;
    surface_.SetStatus(status);
}

void Updater::GetUpdate(QStringList& Files) {
    QString failure; // the final status; null while every entry so far is up to date
    const auto entryFailed = [&failure](const QString& fileName) {
        if (failure.isNull())
            failure = QStringLiteral("ERROR: %1 could not be updated").arg(fileName);
    };
    const QStringList& entries = Files; // read only until the pass ends
    try {
        window_.Run([this] { BeginPass(); });
        const qsizetype count = entries.size();
        if (count > 0)
            window_.Run([this, count] { surface_.SetGaugeMax(Gauge::Total, count); });
        HandedOverFileGauge gauge(window_, surface_);
        DownloadContext context{state_.StopRequest, gauge, UserAgent};
        const QString updatesUrl = state_.SettingsList->at(1);
        // the next entries' files are read and hashed on other threads while this one goes on
        ChecksumsAhead ahead(count, [&entries, appDir = state_.AppDir](qsizetype index) {
            const QStringList fields = SplitFields(entries[index], QStringLiteral("|"));
            if (fields.size() <= FileEntryField::Path || !IsUsableManifestPath(fields[FileEntryField::Path]))
                return QString();
            return JoinPath(appDir, fields[FileEntryField::Path]);
        });
        for (qsizetype I = 0; I < count; ++I) {
            if (state_.StopRequest.load())
                break;
            // the name shown if this entry fails before its path is known
            QString entryName = FileNamePart(entries[I].section(u'|', 0, 0));
            try {
                const QStringList FileInfo = SplitFields(entries[I], QStringLiteral("|"));
                const QString path = FieldAt(FileInfo, FileEntryField::Path);
                entryName = FileNamePart(path);
                if (IsUsableManifestPath(path)) {
                    const QString LocalFile = JoinPath(state_.AppDir, path);
                    const QString url = updatesUrl +
                                        ReplaceAll(path, QStringLiteral("\\"), QStringLiteral("/")) +
                                        QStringLiteral(".7z");
                    const QString crc = FieldAt(FileInfo, FileEntryField::Crc);
                    const QString sizeText = FieldAt(FileInfo, FileEntryField::Size);
                    // The gauge steps of an entry need no answer from the window: they are queued in
                    // order without waiting, so a check of up-to-date files is not held to the window's
                    // pace. Every step that must have been carried out before the worker goes on
                    // (the status, the download's steps, the end of the pass) still waits.
                    const qint64 size = EntrySize(sizeText);
                    window_.Post([this, size] { surface_.SetGaugeMax(Gauge::File, size); });
                    if (ahead.Checksum(I, LocalFile) != crc) {
                        ahead.FilesChanging(I);
                        const QString folder = DirectoryPart(LocalFile);
                        QDir().mkpath(folder); // a failure shows when the download creates its file
                        window_.Run(
                            [&] { surface_.SetStatus(FileNamePart(LocalFile) + QStringLiteral(" ...")); });
                        const QString temporary = LocalFile + QStringLiteral(".utmp");
                        DownloadFile(url, temporary, context);
                        if (state_.StopRequest.load())
                            break; // the partial download stays; nothing is unpacked
                        bool updated = false;
                        if (QFileInfo::exists(temporary)) {
                            Unpack7z(temporary, folder);
                            QFile::remove(temporary);
                            updated = LocalCrcText(LocalFile) == crc;
                        }
                        if (!updated)
                            entryFailed(entryName);
                        ahead.FilesChanged(I);
                    }
                }
            } catch (...) {
                entryFailed(entryName);
                throw;
            }
            window_.Post([this, I] { surface_.SetGaugePos(Gauge::Total, I); });
        }
    } catch (const std::exception& error) {
        // outside any entry (a window step failed)
        if (failure.isNull())
            failure = QStringLiteral("ERROR: ") + QString::fromUtf8(error.what());
    } catch (...) {
        if (failure.isNull())
            failure = QStringLiteral("ERROR: the update failed");
    }
    try {
        window_.Run([this, &failure] { FinishPass(failure); });
    } catch (...) {
        // the worker ends without a message
    }
    Files.clear();
}

} // namespace orvane
