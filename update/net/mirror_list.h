#pragma once

#include "update/net/server_health.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace orvane {

// The update folder's addresses an archive may come from: the one updater.ini names first, then the
// mirrors, in order. A mirror that failed rests for a while, during which the others are asked first.
// One that answered with server errors too many times in a row, with no good answer between, is not
// asked again: the run and the verdict are kept in a ServerHealth that the lists of one pass share, so a
// server in trouble gets no more requests from the pass. Used by one thread.
class MirrorList final {
public:
    using Clock = std::chrono::steady_clock;

    // `bases`: addresses ending in "/", the first being the main update folder. `health`: the pass's
    // record of server errors, none for one of this list's own. `rest`: how long a failed mirror is
    // passed over.
    explicit MirrorList(QStringList bases, std::shared_ptr<ServerHealth> health = {},
                        Clock::duration rest = std::chrono::seconds(30));

    qsizetype size() const { return bases_.size(); }
    const QString& base(qsizetype index) const { return bases_[index]; }

    // The mirror to ask next, leaving out those in `excluded` (indices): the first one that is not
    // resting, else the one whose rest ends first; -1 when all are excluded or down.
    qsizetype pick(const std::vector<qsizetype>& excluded, Clock::time_point now) const;
    // The mirror failed: it rests from `now`.
    void failed(qsizetype index, Clock::time_point now);
    // How many server errors in a row put a mirror down (at least 1; 3 unless set).
    void setServerErrorLimit(int run) { downAfter_ = std::max(run, 1); }
    // It answered with a server error (5xx), `cause` in words: one more of a run.
    void serverError(qsizetype index, const QString& cause);
    // It answered well: it rests no longer, and its run of server errors ends.
    void succeeded(qsizetype index);
    bool down(qsizetype index) const { return health_->downCause(bases_[index]).has_value(); }
    // Why a mirror is not asked any more (the last server error of the first one down); empty while
    // none is down.
    QString downCause() const;

private:
    QStringList bases_;
    std::shared_ptr<ServerHealth> health_;
    std::vector<Clock::time_point> restUntil_;
    Clock::duration rest_;
    int downAfter_ = 3;
};

// The addresses archives are fetched from: `updatesUrl` first as given, then the `configured` and
// `published` mirrors in order, each once and ending in "/"; mirrors that are not http or https are
// left out.
QStringList ArchiveBases(const QString& updatesUrl, const QStringList& configured,
                         const QStringList& published);

} // namespace orvane
