// Packs every file of a folder into its own one-item 7z archive, one after the other on this thread,
// with the tool's own writer or libarchive's, and prints the processor and wall time. The own writer
// works as a build's thread does: one packer for every file, each archive written beside its place and
// renamed in, all synced at once at the end; libarchive's syncs each archive, as the build did with it.
//   bench_pack <own|library> <folder> <output folder> <level>
#include "bench/support.h"
#include "tools/publish/pack/packing_files.h"
#include "tools/publish/pack/sevenzip.h"
#include "tools/publish/pack/sevenzip_library.h"
#include "util/utf8_locale.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <sys/resource.h>

namespace {

double CpuSeconds(const timeval& time) {
    return double(time.tv_sec) + double(time.tv_usec) / 1e6;
}

QStringList FilesUnder(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

int main(int argc, char** argv) {
    const bool own = argc == 5 && std::strcmp(argv[1], "own") == 0;
    if (argc != 5 || (!own && std::strcmp(argv[1], "library") != 0)) {
        std::fprintf(stderr, "usage: %s <own|library> <folder> <output folder> <level>\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    orvane::SetLocaleWithUtf8Characters();
    const QStringList files = FilesUnder(QString::fromLocal8Bit(argv[2]));
    const QString out = QString::fromLocal8Bit(argv[3]) + u'/';
    const int level = std::atoi(argv[4]);
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    QElapsedTimer timer;
    timer.start();
    try {
        orvane::publish::SingleFilePacker packer(level);
        for (qsizetype i = 0; i < files.size(); ++i) {
            const QString archive = out + QString::number(i) + QStringLiteral(".7z");
            const QString item = QFileInfo(files[i]).fileName();
            if (own) {
                const QString part = archive + QStringLiteral(".part");
                orvane::UniqueFd written = orvane::publish::CreatePackingPart(part);
                orvane::TempFileGuard guard(part);
                packer.pack(files[i], item, written.get(), part);
                if (written.close() != 0)
                    throw orvane::IoError::fromErrno(part, errno);
                guard.renameTo(archive);
            } else {
                orvane::publish::PackSingleFileWithLibrary(files[i], item, archive, level);
            }
        }
        if (own)
            orvane::publish::SyncFileSystemOf(out);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    const double wall = orvane::bench::Seconds(timer);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    std::printf("{\"files\": %lld, \"user\": %.3f, \"sys\": %.3f, \"wall\": %.3f}\n", qlonglong(files.size()),
                CpuSeconds(after.ru_utime) - CpuSeconds(before.ru_utime),
                CpuSeconds(after.ru_stime) - CpuSeconds(before.ru_stime), wall);
    return 0;
}
