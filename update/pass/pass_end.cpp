#include "update/pass/pass_end.h"

#include "update/pass/folder_listings.h"
#include "update/report/pass_reporter.h"
#include "util/paths.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>
#include <climits>

namespace orvane {

namespace {

// the status text of a full check that found nothing to do, kept word for word
QString AllUpdatedText() {
    return QCoreApplication::translate("UpdateSession", "All the files have been updated");
}

QString EndDetail(const PassEnd& end, bool& error) {
    const qsizetype failed = end.failures->size();
    error = failed > 0 || end.hostsRefused || !end.halt.isEmpty();
    if (!end.halt.isEmpty())
        return end.halt;
    if (failed > 0) {
        const QString& reason = end.failures->first().reason;
        return failed == 1 ? QCoreApplication::translate("UpdateSession", "1 file could not be updated: %1")
                                 .arg(reason)
                           : QCoreApplication::translate("UpdateSession", "%n files could not be updated: %1",
                                                         nullptr, int(std::min<qsizetype>(failed, INT_MAX)))
                                 .arg(reason);
    }
    if (const qsizetype missing = end.missingFullCheckFiles; missing > 0) {
        error = false;
        return missing == 1
                   ? QCoreApplication::translate("UpdateSession",
                                                 "1 game file is missing: FULL CHECK downloads them")
                   : QCoreApplication::translate("UpdateSession",
                                                 "%n game files are missing: FULL CHECK downloads them",
                                                 nullptr, int(std::min<qsizetype>(missing, INT_MAX)));
    }
    if (end.hostsRefused)
        return QCoreApplication::translate(
            "UpdateSession", "Up to date, but the login names could not be pointed at the server");
    return QCoreApplication::translate("UpdateSession", "Up to date");
}

} // namespace

void ReportPassEnd(PassReporter& reporter, const PassEnd& end, qint64 totalBytes, bool stopped) {
    const bool failed = !end.failures->isEmpty() || end.haltedBeforeWriting || !end.halt.isEmpty();
    // both gauges show how the pass ended: full when everything is in place, else where it stopped
    if (!failed && !stopped) {
        const qint64 whole = std::max<qint64>(totalBytes, 1);
        reporter.totalProgress(whole, whole);
        reporter.fileProgress(1, 1);
    }
    reporter.busy(false);
    if (stopped)
        return;
    QString text = end.kind == PassKind::Launch ? QString() : AllUpdatedText();
    // a pass that left a file behind says which, instead of claiming success
    if (end.haltedBeforeWriting)
        text = QCoreApplication::translate("UpdateSession", "ERROR: not enough room on the disk");
    else if (failed)
        text = QCoreApplication::translate("UpdateSession", "ERROR: %1 could not be updated")
                   .arg(end.failures->first().name);
    reporter.status(text, failed);
    bool detailIsError = false;
    const QString detail = EndDetail(end, detailIsError);
    reporter.detail(detail, detailIsError);
}

qsizetype MissingFullCheckFiles(const Manifest& manifest, const QString& gameDir) {
    const std::vector<FileEntry> entries = manifest.entries(EntryList::FullCheck);
    const FolderListings folders(gameDir, entries);
    qsizetype missing = 0;
    for (const FileEntry& entry : entries) {
        if (entry.usable() && entry.crc != QStringLiteral("0") && !folders.exists(entry.path))
            ++missing;
    }
    return missing;
}

} // namespace orvane
