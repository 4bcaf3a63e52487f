/*
 * Chooses which mirror to ask and builds the list of addresses to choose from. Two states decide:
 * a rest time per index, kept here, and the run of server errors per address, kept in the shared
 * ServerHealth. Callers report each outcome, and pick reads both states.
 */
#include "update/net/mirror_list.h"

#include <algorithm>

namespace orvane {

// `restUntil_` takes its length from `bases_`, which is initialised first because the class
// declares it first.
MirrorList::MirrorList(QStringList bases, std::shared_ptr<ServerHealth> health, Clock::duration rest)
    : bases_(std::move(bases)), health_(health ? std::move(health) : std::make_shared<ServerHealth>()),
      restUntil_(std::size_t(bases_.size())), rest_(rest) {}

qsizetype MirrorList::pick(const std::vector<qsizetype>& excluded, Clock::time_point now) const {
    qsizetype soonest = -1;
    for (qsizetype i = 0; i < bases_.size(); ++i) {
        if (down(i) || std::find(excluded.begin(), excluded.end(), i) != excluded.end())
            continue;
        const Clock::time_point until = restUntil_[std::size_t(i)];
        if (until <= now)
            return i;
        // With rests ending at 40 s and 35 s and `now` at 20 s, the second mirror is returned
        // although it still rests; on a tie the earlier one stays.
        if (soonest < 0 || until < restUntil_[std::size_t(soonest)])
            soonest = i;
    }
    return soonest;
}

void MirrorList::failed(qsizetype index, Clock::time_point now) {
    restUntil_[std::size_t(index)] = now + rest_;
}

void MirrorList::serverError(qsizetype index, const QString& cause) {
    // At the default limit of 3, a returned run of 3 puts the address down. This sets no rest;
    // that is left to failed().
    if (health_->serverError(bases_[index]) >= downAfter_)
        health_->putDown(bases_[index], cause);
}

void MirrorList::succeeded(qsizetype index) {
    restUntil_[std::size_t(index)] = {};
    health_->succeeded(bases_[index]);
}

QString MirrorList::downCause() const {
    for (const QString& base : bases_) {
        if (std::optional<QString> cause = health_->downCause(base))
            return *cause;
    }
    return {};
}

QStringList ArchiveBases(const QString& updatesUrl, const QStringList& configured,
                         const QStringList& published) {
    // the main update folder is asked first as it is written: its faults are reported as they are
    QStringList bases{updatesUrl};
    const auto add = [&bases](QString url) {
        url = url.trimmed();
        const bool web = url.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive) ||
                         url.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive);
        if (!web)
            return;
        if (!url.endsWith(u'/'))
            url += u'/';
        if (!bases.contains(url))
            bases.append(url);
    };
    for (const QString& url : configured)
        add(url);
    for (const QString& url : published)
        add(url);
    return bases;
}

} // namespace orvane
