#pragma once

#include <QString>

#include <QtGlobal>

#include <chrono>
#include <cstdio>
#include <mutex>

namespace orvane::publish {

// Receives the progress of a build. Called from the packing threads.
class BuildProgress {
public:
    virtual ~BuildProgress() = default;
    virtual void start(qint64 files, qint64 bytes) = 0;
    virtual void advance(qint64 bytes) = 0;
    virtual void fileDone(const QString& path, bool packed) = 0;
    virtual void finish() = 0;
};

// A redrawn bar (files, bytes, speed, time left) on a terminal; one line per packed file otherwise,
// so logs stay readable.
class ConsoleProgress final : public BuildProgress {
public:
    explicit ConsoleProgress(std::FILE* out);
    Q_DISABLE_COPY_MOVE(ConsoleProgress)

    void start(qint64 files, qint64 bytes) override;
    void advance(qint64 bytes) override;
    void fileDone(const QString& path, bool packed) override;
    void finish() override;

private:
    using Clock = std::chrono::steady_clock;
    void drawLocked(bool force);

    std::FILE* out_;
    bool terminal_;
    std::mutex mutex_;
    qint64 files_ = 0, bytes_ = 0, filesDone_ = 0, bytesDone_ = 0;
    Clock::time_point started_, lastDraw_;
    int lastWidth_ = 0;
};

// "12.3 MB"
QString FormatBytes(double bytes);

} // namespace orvane::publish
