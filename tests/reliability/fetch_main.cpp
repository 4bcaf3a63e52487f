// Downloads one URL with the launcher's DownloadFile: `orvane_fetch <url> <destination>`. Exit status 0
// when the body arrived, 1 when the download was refused, 3 on an error. Lets a test run the download
// in another process (a private mount namespace with its own trusted certificates).
#include "update/download.h"

#include <QCoreApplication>

#include <atomic>
#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: orvane_fetch <url> <destination>\n");
        return 2;
    }
    const orvane::NetworkLibrary network;
    std::atomic<bool> stop{false};
    const orvane::DownloadContext context{stop, {}, QStringLiteral("orvane-test")};
    try {
        return orvane::DownloadFile(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]), context)
                       .complete()
                   ? 0
                   : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 3;
    }
}
