#pragma once

#include "tools/publish/job/build_progress.h"

#include <QCoreApplication>
#include <QString>

#include <QtGlobal>

#include <chrono>
#include <cstdio>
#include <mutex>

namespace orvane::publish {

enum class ProgressStyle {
    Bar,   // one line redrawn in place: files, bytes, speed, time left
    Lines, // a line per packed file with the counts so far, for logs and pipes
    None,
};

// "bar", "lines" or "none" as they are; "auto": a bar when `out` is a terminal, lines otherwise.
ProgressStyle ChooseProgressStyle(const QString& option, std::FILE* out);

// The progress of a build or a check on the console, in one of the styles. `verb` says what was done
// to an item ("packed"), `unit` what the items are ("files"): English texts marked for translation in
// the context "Progress", shown in the user's language.
class ConsoleProgress final : public BuildProgress {
public:
    ConsoleProgress(std::FILE* out, ProgressStyle style,
                    const char* verb = QT_TRANSLATE_NOOP("Progress", "packed"),
                    const char* unit = QT_TRANSLATE_NOOP("Progress", "files"));
    Q_DISABLE_COPY_MOVE(ConsoleProgress)

    void start(qint64 files, qint64 bytes) override;
    void advance(qint64 bytes) override;
    void fileDone(const QString& path, bool packed) override;
    void finish() override;
    // The build ended early: a bar drawn so far gets its line ended, so what follows starts on its own.
    void interrupt();

private:
    using Clock = std::chrono::steady_clock;
    void drawLocked(bool force);
    void endLineLocked();

    std::FILE* out_;
    ProgressStyle style_;
    QString verb_;
    QString unit_;
    bool lineOpen_ = false;
    std::mutex mutex_;
    qint64 files_ = 0, bytes_ = 0, filesDone_ = 0, bytesDone_ = 0;
    Clock::time_point started_, lastDraw_;
    int lastWidth_ = 0;
};

// "12.3 MB"
QString FormatBytes(double bytes);

} // namespace orvane::publish
