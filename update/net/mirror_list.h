#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <vector>

namespace orvane {

// The update folder's addresses an archive may come from: the one updater.ini names first, then the
// mirrors, in order. A mirror that failed rests for a while, during which the others are asked first.
// Used by one thread.
class MirrorList final {
public:
    using Clock = std::chrono::steady_clock;

    // `bases`: addresses ending in "/", the first being the main update folder. `rest`: how long a
    // failed mirror is passed over.
    explicit MirrorList(QStringList bases, Clock::duration rest = std::chrono::seconds(30));

    qsizetype size() const { return bases_.size(); }
    const QString& base(qsizetype index) const { return bases_[index]; }

    // The mirror to ask next, leaving out those in `excluded` (indices): the first one that is not
    // resting, else the one whose rest ends first; -1 when all are excluded.
    qsizetype pick(const std::vector<qsizetype>& excluded, Clock::time_point now) const;
    // The mirror failed: it rests from `now`.
    void failed(qsizetype index, Clock::time_point now);
    // It answered well: it rests no longer.
    void succeeded(qsizetype index);

private:
    QStringList bases_;
    std::vector<Clock::time_point> restUntil_;
    Clock::duration rest_;
};

// The addresses archives are fetched from: `updatesUrl` first as given, then the `configured` and
// `published` mirrors in order, each once and ending in "/"; mirrors that are not http or https are
// left out.
QStringList ArchiveBases(const QString& updatesUrl, const QStringList& configured,
                         const QStringList& published);

} // namespace orvane
