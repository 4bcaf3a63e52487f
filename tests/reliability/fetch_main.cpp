// Downloads one URL with the launcher's DownloadFile: `orvane_fetch <url> <destination>`. Exit status 0
// when the body arrived, 1 when the download was refused, 3 on an error. Lets a test run the download
// in another process (a private mount namespace with its own trusted certificates).
#include "update/download.h"

#include <QCoreApplication>

#include <atomic>
#include <cstdio>
#include <exception>

namespace {

class NoGauge final : public orvane::FileGauge {
public:
    void Advance(qint64) override {}
    void Reset() override {}
    void Idle() override {}
    int IdleIntervalMs() const override { return 100; }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: orvane_fetch <url> <destination>\n");
        return 2;
    }
    std::atomic<bool> stop{false};
    NoGauge gauge;
    orvane::DownloadContext context{stop, gauge, QStringLiteral("orvane-test")};
    try {
        return orvane::DownloadFile(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]), context)
                   ? 0
                   : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 3;
    }
}
