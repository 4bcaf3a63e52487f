// Unpacks one 7z archive with the launcher's unpacker into an existing folder and prints the time.
//   bench_unpack <archive> <folder>
#include "bench/support.h"
#include "update/unpack.h"

#include <QCoreApplication>

#include <clocale>
#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <archive> <folder>\n", argv[0]);
        return 2;
    }
    std::setlocale(LC_ALL, "");
    QCoreApplication app(argc, argv);
    QElapsedTimer timer;
    timer.start();
    try {
        orvane::Unpack7z(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    std::printf("{\"seconds\": %.4f}\n", orvane::bench::Seconds(timer));
    return 0;
}
