// Downloads one URL with DownloadFile on a worker thread, as a pass does, while the main thread runs
// the event loop that takes the gauge changes. Prints the time, the rate and the resident memory.
//   bench_download <url> <destination>
#include "update/control_surface.h"
#include "update/download.h"
#include "bench/support.h"
#include "update/window_thread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

using orvane::bench::ResidentKiB;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <url> <destination>\n", argv[0]);
        return 2;
    }
    const QString url = QString::fromLocal8Bit(argv[1]);
    const QString destination = QString::fromLocal8Bit(argv[2]);

    orvane::WindowThread window;
    orvane::bench::NullSurface surface;
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
    bool ok = false;
    const qint64 rssBefore = ResidentKiB();
    qint64 rssPeak = rssBefore;

    QElapsedTimer timer;
    timer.start();
    std::thread worker([&] {
        orvane::HandedOverFileGauge gauge(window, surface);
        orvane::DownloadContext context{stop, gauge};
        ok = orvane::DownloadFile(url, destination, context);
        done = true;
    });
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        rssPeak = std::max(rssPeak, ResidentKiB());
        if (done)
            app.quit();
    });
    sampler.start(50);
    app.exec();
    worker.join();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    QCoreApplication::processEvents();

    const qint64 bytes = QFile(destination).size();
    std::printf("DownloadFile (worker): %s, %lld bytes in %.3f s = %.1f MiB/s; gauge changes on the window "
                "thread: %lld; resident memory %lld KiB before, %lld KiB peak during (+%lld KiB)\n",
                ok ? "ok" : "FAILED", static_cast<long long>(bytes), seconds,
                double(bytes) / seconds / 1048576.0, static_cast<long long>(surface.changes),
                static_cast<long long>(rssBefore), static_cast<long long>(rssPeak),
                static_cast<long long>(rssPeak - rssBefore));
    std::printf(
        "{\"ok\": %s, \"bytes\": %lld, \"seconds\": %.4f, \"rss_start_kib\": %lld, \"rss_peak_kib\": %lld}\n",
        ok ? "true" : "false", static_cast<long long>(bytes), seconds, static_cast<long long>(rssBefore),
        static_cast<long long>(rssPeak));
    return ok ? 0 : 1;
}
