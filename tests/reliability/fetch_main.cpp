// Downloads with the launcher's own transfers, in a process of its own (so that a test can run it in a
// private mount namespace with its own trusted certificates).
//   orvane_fetch <url> <destination>                   one file, as the manifest is fetched: a queue of
//                                                      one request into "<destination>.utmp", put in
//                                                      place once whole (a failure leaves it as it was)
//   orvane_fetch --queue <base url> <folder> <path>... a TransferQueue, as a pass fetches its archives
// Exit status 0 when every body arrived, 1 when a download was refused or failed, 3 on an error.
#include "update/net/download.h"
#include "update/net/resume_record.h"
#include "update/net/transfers.h"
#include "util/temp_file.h"

#include <QCoreApplication>
#include <QDir>

#include <atomic>
#include <cstdio>
#include <exception>
#include <vector>

namespace {

int FetchAll(const QString& base, const QString& folder, const QStringList& paths) {
    std::atomic<bool> stop{false};
    std::vector<orvane::TransferRequest> requests;
    for (const QString& path : paths)
        requests.push_back({path, [folder, path] { return QDir(folder).filePath(path); }, -1, 0});
    orvane::TransferQueue queue(std::move(requests), orvane::MirrorList({base}), {},
                                QStringLiteral("orvane-test"), stop, {});
    int status = 0;
    for (qsizetype k = 0; k < paths.size(); ++k) {
        const orvane::TransferOutcome outcome = queue.take(std::size_t(k));
        if (outcome.error)
            std::rethrow_exception(outcome.error);
        if (!outcome.complete()) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(paths[k]), qPrintable(outcome.cause));
            status = 1;
        }
    }
    return status;
}

int FetchOne(const QString& url, const QString& destination) {
    std::atomic<bool> stop{false};
    const QString download = destination + QStringLiteral(".utmp");
    orvane::TempFileGuard downloaded(download);
    const orvane::TempFileGuard recordGone(orvane::ResumeRecordPath(download));
    // the address splits anywhere into a base and a path: the queue asks for the two joined
    const qsizetype cut = url.lastIndexOf(u'/') + 1;
    std::vector<orvane::TransferRequest> requests;
    requests.push_back({url.mid(cut), [download] { return download; }, -1, 0});
    orvane::TransferQueue queue(std::move(requests), orvane::MirrorList({url.left(cut)}), {},
                                QStringLiteral("orvane-test"), stop, {});
    const orvane::TransferOutcome outcome = queue.take(0);
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    if (!outcome.complete()) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(url), qPrintable(outcome.cause));
        return 1;
    }
    downloaded.renameTo(destination);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    const bool queue = !arguments.isEmpty() && arguments[0] == QStringLiteral("--queue");
    if (queue ? arguments.size() < 4 : arguments.size() != 2) {
        std::fprintf(stderr, "usage: orvane_fetch <url> <destination>\n"
                             "       orvane_fetch --queue <base url> <folder> <path>...\n");
        return 2;
    }
    const orvane::NetworkLibrary network;
    try {
        if (queue)
            return FetchAll(arguments[1], arguments[2], arguments.mid(3));
        return FetchOne(arguments[0], arguments[1]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 3;
    }
}
