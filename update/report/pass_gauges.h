#pragma once

#include <QElapsedTimer>
#include <QtGlobal>

#include <mutex>
#include <vector>

namespace orvane {

class PassReporter;

// The two gauges while a pass fetches and installs its entries. The file gauge runs over the entry being
// installed (its patch or archive as it arrives); the total gauge over every byte the step downloads and
// writes, each entry weighted by both, so it follows the download and reaches its end with the last
// file in place. Reports at most every 15 ms, and always when an entry begins or ends.
class PassGauges final {
    Q_DISABLE_COPY_MOVE(PassGauges)

public:
    struct Entry {
        qint64 download = 0; // bytes its transfer brings
        qint64 write = 0;    // bytes of the file it puts in place (an estimate before it is unpacked)
    };

    PassGauges(PassReporter& reporter, std::vector<Entry> entries);

    // Any thread: entry `index` has its first `bytes` on disk.
    void received(std::size_t index, qint64 bytes);
    // The entry being installed now.
    void begin(std::size_t index);
    // Entry `index` is done with, in place or failed: its bytes count whole.
    void end(std::size_t index);

    qint64 total() const { return total_; }

private:
    void report(bool always); // with mutex_ held

    PassReporter& reporter_;
    const std::vector<Entry> entries_;
    const qint64 total_;
    std::mutex mutex_;
    std::vector<qint64> received_; // per entry, at most its download
    qint64 done_ = 0;              // of total_
    std::size_t current_ = 0;
    QElapsedTimer sinceReport_;
};

} // namespace orvane
