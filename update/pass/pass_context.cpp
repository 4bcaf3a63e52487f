#include "update/pass/pass_context.h"

#include "update/report/pass_reporter.h"
#include "util/run_log.h"

#include <QCoreApplication>

namespace orvane {

void PassContext::log(const QString& line) const {
    if (config.log != nullptr)
        config.log->write(line);
}

TransferOutcome PassContext::fetchOne(TransferRequest file, const QStringList& bases,
                                      qint64 gaugeTotal) const {
    DownloadProgress progress(reporter, gaugeTotal);
    std::vector<TransferRequest> requests;
    requests.push_back(std::move(file));
    TransferQueue transfers(std::move(requests), MirrorList(bases, config.transfers.serverHealth),
                            config.transfers, config.userAgent, stop,
                            [&progress](qint64 bytes) { progress.add(bytes); });
    TransferOutcome outcome = transfers.take(0);
    record(outcome);
    return outcome;
}

void PassContext::record(const TransferOutcome& outcome) const {
    for (const TransferAttempt& attempt : outcome.attempts)
        reporter.request(attempt.url, attempt.httpStatus, attempt.bytes);
}

QString CauseOf(const TransferOutcome& outcome) {
    if (!outcome.cause.isEmpty())
        return outcome.cause;
    return QCoreApplication::translate("UpdateSession", "the download ended before it was complete");
}

} // namespace orvane
