/*
 * Turns the bytes that transfers bring and installs write into the two gauges. received() credits
 * downloaded bytes as they come, end() credits what the entry still lacks, and both feed one
 * running sum. The mutex stays held during the reporter's calls, so the reporter must not call
 * back into this object.
 */
#include "update/report/pass_gauges.h"

#include "update/report/pass_reporter.h"

#include <algorithm>
#include <numeric>

namespace orvane {

namespace {
constexpr qint64 ReportIntervalMs = 15;

qint64 Sum(const std::vector<PassGauges::Entry>& entries) {
    return std::accumulate(
        entries.begin(), entries.end(), qint64(0),
        [](qint64 sum, const PassGauges::Entry& entry) { return sum + entry.download + entry.write; });
}
} // namespace

// total_ is summed from entries_ after the move, which works because entries_ is declared before
// it.
PassGauges::PassGauges(PassReporter& reporter, std::vector<Entry> entries)
    : reporter_(reporter), entries_(std::move(entries)), total_(Sum(entries_)),
      received_(entries_.size(), 0) {
    sinceReport_.start();
    const std::lock_guard lock(mutex_);
    report(true);
}

void PassGauges::received(std::size_t index, qint64 bytes) {
    const std::lock_guard lock(mutex_);
    if (index >= entries_.size())
        return;
    // a server that sends the whole body again where a part was asked for starts at 0: the gauge keeps
    // what it had shown
    const qint64 now = std::clamp<qint64>(bytes, 0, entries_[index].download);
    if (now <= received_[index])
        return;
    done_ += now - received_[index];
    received_[index] = now;
    report(false);
}

void PassGauges::begin(std::size_t index) {
    const std::lock_guard lock(mutex_);
    current_ = index;
    report(true);
}

void PassGauges::end(std::size_t index) {
    const std::lock_guard lock(mutex_);
    if (index >= entries_.size())
        return;
    // With download 100, write 300 and 60 received, this adds 40 + 300 and brings the entry to
    // 400. Call it once per entry: a second call would add the write again.
    done_ += entries_[index].download - received_[index] + entries_[index].write;
    received_[index] = entries_[index].download;
    report(true);
}

void PassGauges::report(bool always) {
    if (!always && sinceReport_.elapsed() < ReportIntervalMs)
        return;
    sinceReport_.restart();
    reporter_.totalProgress(std::min(done_, total_), total_);
    if (current_ < entries_.size())
        reporter_.fileProgress(received_[current_], entries_[current_].download);
}

} // namespace orvane
