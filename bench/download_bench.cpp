// Downloads one URL on a worker thread while the main thread runs the event loop that takes the
// progress reports, throttled and queued as a pass's are. Prints the time, the rate and the resident
// memory.
//   bench_download <url> <destination> queue|queue-sha256 <size>
// "queue" fetches it through a TransferQueue of one request, as a pass fetches the manifest, its archives
// and the self-update its launcher (retried and continued after a cut); "queue-sha256" the same with the
// archive hashed as it arrives, as a pass does for signed archives.
#include "bench/support.h"
#include "update/net/download.h"
#include "update/net/transfers.h"
#include "update/report/pass_reporter.h"
#include "update/verify/archive_hashes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <string>
#include <thread>
#include <vector>

namespace {

using orvane::bench::ResidentKiB;

// Hands each file progress report to the main thread, as the session does, and counts it there.
class CountingReporter final : public orvane::PassReporter {
public:
    explicit CountingReporter(QObject& mainThread) : mainThread_(mainThread) {}

    void status(const QString&, bool) override {}
    void detail(const QString&, bool) override {}
    void busy(bool) override {}
    void fileProgress(qint64, qint64) override {
        QMetaObject::invokeMethod(
            &mainThread_, [this] { ++reports_; }, Qt::QueuedConnection);
    }
    void totalProgress(qint64, qint64) override {}
    void selfUpdateStarted() override {}
    void note(const QString&) override {}
    void request(const QString&, long, qint64) override {}

    // Reports taken by the main thread so far; read there only.
    qint64 reports() const { return reports_; }

private:
    QObject& mainThread_;
    qint64 reports_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QByteArray mode = argc >= 4 ? argv[3] : "";
    if (!((argc == 4 && mode == "queue") || (argc == 5 && mode == "queue-sha256"))) {
        std::fprintf(stderr, "usage: %s <url> <destination> queue|queue-sha256 <size>\n", argv[0]);
        return 2;
    }
    const orvane::NetworkLibrary network;
    const QString url = QString::fromLocal8Bit(argv[1]);
    const QString destination = QString::fromLocal8Bit(argv[2]);

    CountingReporter reporter(app);
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
    bool ok = false;
    qint64 chunks = 0;
    double seconds = 0;
    QByteArray sha256;
    std::string error;
    const qint64 rssBefore = ResidentKiB();
    qint64 rssPeak = rssBefore;

    QElapsedTimer timer;
    timer.start();
    std::thread worker([&] {
        try {
            orvane::DownloadProgress progress(reporter, 0);
            const auto received = [&](qint64 bytes) {
                ++chunks;
                progress.add(bytes);
            };
            // the address is split where a pass splits it: the update folder and the archive's path
            const qsizetype slash = url.lastIndexOf(u'/') + 1;
            std::vector<orvane::TransferRequest> requests;
            requests.push_back({url.mid(slash), [&destination] { return destination; }, -1, 0});
            // as a pass does, which knows the signed size
            orvane::DownloadDigest digest(argc == 5 ? QByteArray(argv[4]).toLongLong() : -1);
            if (mode == "queue-sha256")
                requests.back().chunk = [&digest](qint64 offset, const char* data, qsizetype length) {
                    digest.piece(offset, data, length);
                };
            orvane::TransferQueue queue(std::move(requests), orvane::MirrorList({url.left(slash)}), {},
                                        QStringLiteral("bench_download"), stop, received);
            ok = queue.take(0).complete();
            if (ok && mode == "queue-sha256")
                sha256 = digest.finishHex(QFile(destination).size());
        } catch (const std::exception& e) {
            error = e.what();
        }
        seconds = orvane::bench::Seconds(timer);
        done = true;
        // after every report this thread queued
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] { rssPeak = std::max(rssPeak, ResidentKiB()); });
    sampler.start(50);
    app.exec();
    worker.join();
    rssPeak = std::max(rssPeak, ResidentKiB());
    if (!error.empty())
        std::fprintf(stderr, "%s\n", error.c_str());

    const qint64 bytes = QFile(destination).size();
    std::printf("%s (worker): %s, %lld bytes in %.3f s = %.1f MiB/s; progress reports on the main "
                "thread: %lld (of %lld chunks); resident memory %lld KiB before, %lld KiB peak during (+%lld "
                "KiB)\n",
                mode.constData(), ok ? "ok" : "FAILED", static_cast<long long>(bytes), seconds,
                double(bytes) / seconds / 1048576.0, static_cast<long long>(reporter.reports()),
                static_cast<long long>(chunks), static_cast<long long>(rssBefore),
                static_cast<long long>(rssPeak), static_cast<long long>(rssPeak - rssBefore));
    std::printf(
        "{\"ok\": %s, \"bytes\": %lld, \"seconds\": %.4f, \"reports\": %lld, \"rss_start_kib\": %lld, "
        "\"rss_peak_kib\": %lld, \"sha256\": \"%s\"}\n",
        ok ? "true" : "false", static_cast<long long>(bytes), seconds,
        static_cast<long long>(reporter.reports()), static_cast<long long>(rssBefore),
        static_cast<long long>(rssPeak), sha256.constData());
    return ok ? 0 : 1;
}
