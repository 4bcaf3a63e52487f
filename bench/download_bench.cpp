// Downloads one URL with DownloadFile on a worker thread, as a pass does, while the main thread runs
// the event loop that takes the progress reports, throttled and queued as a pass's are. Prints the time,
// the rate and the resident memory.
//   bench_download <url> <destination>
#include "bench/support.h"
#include "update/download.h"
#include "update/pass_reporter.h"
#include "update/sha256.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <thread>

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
    // "sha256": the body is hashed while it arrives, as an archive with signed hashes is
    if (argc < 3 || argc > 4 || (argc == 4 && std::strcmp(argv[3], "sha256") != 0)) {
        std::fprintf(stderr, "usage: %s <url> <destination> [sha256]\n", argv[0]);
        return 2;
    }
    const bool hashing = argc == 4;
    std::string digest;
    const orvane::NetworkLibrary network;
    const QString url = QString::fromLocal8Bit(argv[1]);
    const QString destination = QString::fromLocal8Bit(argv[2]);

    CountingReporter reporter(app);
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
    bool ok = false;
    qint64 chunks = 0;
    double seconds = 0;
    std::string error;
    const qint64 rssBefore = ResidentKiB();
    qint64 rssPeak = rssBefore;

    QElapsedTimer timer;
    timer.start();
    std::thread worker([&] {
        try {
            orvane::DownloadProgress progress(reporter, 0);
            std::optional<orvane::BackgroundSha256> hash;
            if (hashing)
                hash.emplace();
            const orvane::DownloadContext context{
                stop,
                [&](qint64 bytes) {
                    ++chunks;
                    progress.add(bytes);
                },
                QStringLiteral("bench_download"),
                -1,
                {},
                hash ? std::function<void(QByteArrayView)>([&](QByteArrayView data) { hash->add(data); })
                     : std::function<void(QByteArrayView)>()};
            ok = orvane::DownloadFile(url, destination, context).complete();
            if (hash)
                digest = hash->finishHex().toStdString();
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
    std::printf("DownloadFile (worker): %s, %lld bytes in %.3f s = %.1f MiB/s; progress reports on the main "
                "thread: %lld (of %lld chunks); resident memory %lld KiB before, %lld KiB peak during (+%lld "
                "KiB)\n",
                ok ? "ok" : "FAILED", static_cast<long long>(bytes), seconds,
                double(bytes) / seconds / 1048576.0, static_cast<long long>(reporter.reports()),
                static_cast<long long>(chunks), static_cast<long long>(rssBefore),
                static_cast<long long>(rssPeak), static_cast<long long>(rssPeak - rssBefore));
    std::printf(
        "{\"ok\": %s, \"bytes\": %lld, \"seconds\": %.4f, \"reports\": %lld, \"rss_start_kib\": %lld, "
        "\"rss_peak_kib\": %lld, \"sha256\": \"%s\"}\n",
        ok ? "true" : "false", static_cast<long long>(bytes), seconds,
        static_cast<long long>(reporter.reports()), static_cast<long long>(rssBefore),
        static_cast<long long>(rssPeak), digest.c_str());
    return ok ? 0 : 1;
}
