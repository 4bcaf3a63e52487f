// A full-check pass through the worker, as the full-check button runs it, with a window that does
// nothing. Prints one JSON object.
//   bench_pass check <game folder> <runs>   an up-to-date tree, each run followed by a plain read loop
//                                           over the same files with one reused buffer
//   bench_pass update <game folder> <updates URL>   one pass that brings the tree up to date
// The game folder holds updates.lst with full-check entries.
#include "util/ini.h"
#include "update/manifest.h"
#include "util/paths.h"
#include "update/state.h"
#include "bench/support.h"
#include "util/text.h"
#include "update/updater.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QStringList>

#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

using namespace orvane;

struct Pass {
    double seconds = 0;
    QString status;
};

Pass RunFullCheck(const QString& folder, const QString& updatesUrl) {
    SharedState state;
    state.AppDir = folder.endsWith(u'/') ? folder : folder + u'/';
    state.ExeDir = state.AppDir.chopped(1);
    state.SettingsList = QStringList{QStringLiteral("http://127.0.0.1/"), updatesUrl};
    state.StartupList = QStringList();
    state.FullCheckList = QStringList();
    bench::NullSurface surface;
    Updater updater(state, surface);
    QEventLoop loop;
    QObject::connect(&updater, &Updater::WorkerEnded, &loop, &QEventLoop::quit);
    QElapsedTimer timer;
    timer.start();
    updater.ImgBtn2Click();
    if (updater.PassRunning())
        loop.exec();
    return {bench::Seconds(timer), surface.status};
}

// The files that the manifest lists, as native paths.
QStringList ListedFiles(const QString& folder) {
    SharedState state;
    state.AppDir = folder.endsWith(u'/') ? folder : folder + u'/';
    state.FullCheckList = QStringList();
    state.StartupList = QStringList();
    LoadFileLists(int(ListKind::FullCheck), state);
    QStringList files;
    for (const QString& entry : *state.FullCheckList)
        files.append(
            JoinPath(state.AppDir, FieldAt(SplitFields(entry, QStringLiteral("|")), FileEntryField::Path)));
    return files;
}

double ReadLoop(const QStringList& files) {
    constexpr std::size_t BufferSize = 128 << 10;
    const auto buffer = std::make_unique<char[]>(BufferSize);
    QElapsedTimer timer;
    timer.start();
    for (const QString& file : files) {
        const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            std::perror(QFile::encodeName(file).constData());
            std::exit(1);
        }
        while (::read(fd, buffer.get(), BufferSize) > 0) {
        }
        ::close(fd);
    }
    return bench::Seconds(timer);
}

QByteArray Json(const QString& text) {
    return '"' + text.toUtf8().replace('\\', "\\\\").replace('"', "\\\"") + '"';
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QByteArray mode = argc > 1 ? argv[1] : "";
    if (mode == "check" && argc == 4) {
        const QString folder = QString::fromLocal8Bit(argv[2]);
        const int runs = std::atoi(argv[3]);
        const QStringList files = ListedFiles(folder);
        ReadLoop(files); // page cache warm for both
        QByteArray ours, reference, status;
        for (int run = 0; run < runs; ++run) {
            const Pass pass = RunFullCheck(folder, QStringLiteral("http://127.0.0.1:9/"));
            const double plain = ReadLoop(files);
            ours += (run ? "," : "") + QByteArray::number(pass.seconds, 'f', 4);
            reference += (run ? "," : "") + QByteArray::number(plain, 'f', 4);
            status = Json(pass.status);
        }
        std::printf("{\"files\": %lld, \"ours\": [%s], \"reference\": [%s], \"status\": %s}\n",
                    static_cast<long long>(files.size()), ours.constData(), reference.constData(),
                    status.constData());
        return 0;
    }
    if (mode == "update" && argc == 4) {
        const Pass pass = RunFullCheck(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
        std::printf("{\"seconds\": %.4f, \"status\": %s}\n", pass.seconds, Json(pass.status).constData());
        return 0;
    }
    std::fprintf(stderr, "usage: %s check <game folder> <runs> | update <game folder> <updates URL>\n",
                 argv[0]);
    return 2;
}
