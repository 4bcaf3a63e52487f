// Unpacks the one item of a 7z archive with the launcher's unpacker into a new file and prints the time.
//   bench_unpack <archive> <item name> <destination>
#include "bench/support.h"
#include "update/archive/unpack.h"
#include "util/utf8_locale.h"

#include <QCoreApplication>

#include <cstdio>
#include <exception>
#include <limits>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <archive> <item name> <destination>\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    orvane::SetLocaleWithUtf8Characters();
    QElapsedTimer timer;
    timer.start();
    try {
        orvane::UnpackSingleItem(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]),
                                 std::numeric_limits<qint64>::max(), QString::fromLocal8Bit(argv[3]));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    std::printf("{\"seconds\": %.4f}\n", orvane::bench::Seconds(timer));
    return 0;
}
