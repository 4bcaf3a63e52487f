// Passes of an UpdateSession as the launcher runs them: the launch pass, which fetches updates.lst from
// the update folder, then the timed full check. Only the bench listens to the session. Prints one JSON
// object.
//   bench_pass check <game folder> <updates URL> <runs>   an up-to-date tree: <runs> full checks, each
//                                           followed by a plain read loop over the same files with one
//                                           reused 1 MiB buffer
//   bench_pass update <game folder> <updates URL>   one full check that brings the tree up to date
//   bench_pass launch <game folder> <updates URL> [<update key> <state folder>]   the launch pass
//                                           alone, which fetches the manifest and brings the start-up
//                                           entries up to date; with a key (base64), the list must be
//                                           signed by it, and the state folder keeps its copy
// ORVANE_BENCH_UPDATE_KEYS (base64 keys separated by ";") makes the session require signatures too.
// The update folder's updates.lst lists the files as full-check entries (start-up ones for "launch").
#include "bench/support.h"
#include "update/crypto/ed25519.h"
#include "update/manifest/manifest.h"
#include "update/net/download.h"
#include "update/pass/update_session.h"
#include "util/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace {

using namespace orvane;

struct Pass {
    double seconds = 0;
    QString status; // the status line as the pass left it
    PassResult result;
};

// A session over one game folder, driven as the main window drives it.
class BenchSession final {
public:
    BenchSession(const QString& folder, const QString& updatesUrl, const QString& hostsFile,
                 std::vector<PublicKey> keys = {}, const QString& stateDir = {})
        : session_(Config(folder, updatesUrl, hostsFile, std::move(keys), stateDir)) {
        QObject::connect(&session_, &UpdateSession::statusChanged, &session_,
                         [this](const QString& text) { status_ = text; });
    }

    // The launch pass; raises when it did not bring the manifest.
    void Launch() {
        const Pass pass = Run(&UpdateSession::startLaunchPass);
        if (!pass.result.error.isEmpty())
            throw std::runtime_error("launch pass: " + pass.result.error.toStdString());
        if (!session_.manifest())
            throw std::runtime_error("launch pass: " + pass.status.toStdString());
    }

    Pass FullCheck() { return Run(&UpdateSession::startFullCheck); }
    Pass LaunchOnly() { return Run(&UpdateSession::startLaunchPass); }

    const Manifest& manifest() const { return *session_.manifest(); }

private:
    static SessionConfig Config(const QString& folder, const QString& updatesUrl, const QString& hostsFile,
                                std::vector<PublicKey> keys, const QString& stateDir) {
        SessionConfig config;
        config.gameDir = QDir(folder).absolutePath() + u'/';
        config.updatesUrl = updatesUrl.endsWith(u'/') ? updatesUrl : updatesUrl + u'/';
        config.userAgent = QStringLiteral("bench_pass");
        config.launcherName = QStringLiteral("orvane");
        // the generated manifests have no [self] entry, so no restart script is ever started
        config.scriptRunner = QString();
        config.hostsFile = hostsFile;
        config.updateKeys = std::move(keys);
        // a launcher that requires signatures, as one with UpdateKeys in its updater.ini
        for (PublicKey& key : ParsePublicKeys(
                 QString::fromLatin1(qgetenv("ORVANE_BENCH_UPDATE_KEYS")).split(u';', Qt::SkipEmptyParts)))
            config.updateKeys.push_back(std::move(key));
        config.stateDir = stateDir;
        return config;
    }

    Pass Run(void (UpdateSession::*start)()) {
        std::optional<PassResult> result;
        QEventLoop loop;
        const QMetaObject::Connection finished =
            QObject::connect(&session_, &UpdateSession::passFinished, &loop, [&](const PassResult& last) {
                result = last;
                loop.quit();
            });
        QElapsedTimer timer;
        timer.start();
        (session_.*start)();
        if (!session_.running())
            throw std::runtime_error("the pass did not start");
        loop.exec();
        const double seconds = bench::Seconds(timer);
        QObject::disconnect(finished);
        return {seconds, status_, *result};
    }

    UpdateSession session_;
    QString status_;
};

// The files that the manifest lists, as native paths.
QStringList ListedFiles(const QString& folder, const Manifest& manifest) {
    const QString dir = QDir(folder).absolutePath() + u'/';
    QStringList files;
    for (const FileEntry& entry : manifest.entries(EntryList::FullCheck))
        files.append(JoinPath(dir, entry.path));
    return files;
}

// One thread reading each file through with 1 MiB reads: the page cache's own speed, the reference.
double ReadLoop(const QStringList& files) {
    constexpr std::size_t BufferSize = 1 << 20;
    const auto buffer = std::make_unique<char[]>(BufferSize);
    QElapsedTimer timer;
    timer.start();
    for (const QString& file : files) {
        const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            throw std::runtime_error("cannot open " + file.toStdString());
        while (::read(fd, buffer.get(), BufferSize) > 0) {
        }
        ::close(fd);
    }
    return bench::Seconds(timer);
}

// The status, and the error that ended the pass early when there was one.
QByteArray PassJson(const Pass& pass) {
    return "\"status\": " + bench::JsonString(pass.status) +
           ", \"error\": " + bench::JsonString(pass.result.error);
}

int Check(BenchSession& session, const QString& folder, int runs) {
    const QStringList files = ListedFiles(folder, session.manifest());
    ReadLoop(files); // page cache warm for both
    QByteArray ours, reference, last;
    for (int run = 0; run < runs; ++run) {
        const Pass pass = session.FullCheck();
        const double plain = ReadLoop(files);
        ours += (run ? "," : "") + QByteArray::number(pass.seconds, 'f', 4);
        reference += (run ? "," : "") + QByteArray::number(plain, 'f', 4);
        last = PassJson(pass);
    }
    std::printf("{\"files\": %lld, \"ours\": [%s], \"reference\": [%s], %s}\n",
                static_cast<long long>(files.size()), ours.constData(), reference.constData(),
                last.constData());
    return 0;
}

int Update(BenchSession& session) {
    const Pass pass = session.FullCheck();
    std::printf("{\"seconds\": %.4f, %s}\n", pass.seconds, PassJson(pass).constData());
    return 0;
}

int LaunchOnly(BenchSession& session) {
    const Pass pass = session.LaunchOnly();
    std::printf("{\"seconds\": %.4f, \"failures\": %lld, %s}\n", pass.seconds,
                static_cast<long long>(pass.result.failures.size()), PassJson(pass).constData());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QByteArray mode = argc > 1 ? argv[1] : "";
    if (!((mode == "check" && argc == 5) || (mode == "update" && argc == 4) ||
          (mode == "launch" && (argc == 4 || argc == 6)))) {
        std::fprintf(
            stderr,
            "usage: %s check <game folder> <updates URL> <runs> | update <game folder> <updates URL> "
            "| launch <game folder> <updates URL> [<update key> <state folder>]\n",
            argv[0]);
        return 2;
    }
    std::vector<PublicKey> keys;
    QString stateDir;
    if (argc == 6) {
        const std::optional<PublicKey> key = PublicKey::fromBase64(QByteArray(argv[4]));
        if (!key) {
            std::fprintf(stderr, "not an update key: %s\n", argv[4]);
            return 2;
        }
        keys.push_back(*key);
        stateDir = QString::fromLocal8Bit(argv[5]);
    }
    const NetworkLibrary network;
    const QString folder = QString::fromLocal8Bit(argv[2]);
    // a hosts file of its own, should a manifest ask for the redirection
    const QTemporaryDir scratch;
    if (!scratch.isValid()) {
        std::fprintf(stderr, "no temporary folder: %s\n", qPrintable(scratch.errorString()));
        return 1;
    }
    try {
        BenchSession session(folder, QString::fromLocal8Bit(argv[3]),
                             scratch.filePath(QStringLiteral("hosts")), std::move(keys), stateDir);
        if (mode == "launch")
            return LaunchOnly(session);
        session.Launch();
        return mode == "check" ? Check(session, folder, std::atoi(argv[4])) : Update(session);
    } catch (const std::exception& error) {
        std::printf("{\"failed\": %s}\n",
                    bench::JsonString(QString::fromStdString(error.what())).constData());
        return 1;
    }
}
