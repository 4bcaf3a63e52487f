/*
 * Counts finished files and bytes and shows them as one line redrawn in place on a terminal, or as
 * plain log lines elsewhere. start sets the totals and the clock, advance and fileDone raise the
 * counts, and finish draws the last state. These methods take the mutex and then call drawLocked,
 * which expects it held and must not lock it again.
 */
#include "tools/publish/progress.h"

#include <unistd.h>

namespace orvane::publish {

namespace {
constexpr auto RedrawInterval = std::chrono::milliseconds(100);

// Rounded once before splitting, so the seconds cannot show 60: 59.6 becomes "1:00", and 3725
// becomes "1:02:05".
QString FormatDuration(double seconds) {
    const qint64 s = qint64(seconds + 0.5);
    return s >= 3600 ? QStringLiteral("%1:%2:%3")
                           .arg(s / 3600)
                           .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
                           .arg(s % 60, 2, 10, QLatin1Char('0'))
                     : QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}
} // namespace

// Steps of 1024, stopping at TB: 1023 gives "1023 B", 1536 gives "1.5 KB". Only plain bytes go
// without a decimal.
QString FormatBytes(double bytes) {
    static const char* const units[] = {"B", "KB", "MB", "GB", "TB"};
    int unit = 0;
    while (bytes >= 1024.0 && unit < 4) {
        bytes /= 1024.0;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(bytes, 0, 'f', unit == 0 ? 0 : 1).arg(QLatin1String(units[unit]));
}

ConsoleProgress::ConsoleProgress(std::FILE* out) : out_(out), terminal_(::isatty(::fileno(out)) == 1) {}

// Leaves the finished counts alone, so one object follows one build.
void ConsoleProgress::start(qint64 files, qint64 bytes) {
    const std::lock_guard lock(mutex_);
    files_ = files;
    bytes_ = bytes;
    started_ = Clock::now();
    if (!terminal_)
        std::fprintf(out_, "%lld files, %s\n", static_cast<long long>(files),
                     FormatBytes(double(bytes)).toUtf8().constData());
    drawLocked(true);
}

void ConsoleProgress::advance(qint64 bytes) {
    const std::lock_guard lock(mutex_);
    bytesDone_ += bytes;
    drawLocked(false);
}

void ConsoleProgress::fileDone(const QString& path, bool packed) {
    const std::lock_guard lock(mutex_);
    ++filesDone_;
    if (!terminal_ && packed)
        std::fprintf(out_, "packed %s\n", path.toUtf8().constData());
    drawLocked(false);
}

void ConsoleProgress::finish() {
    const std::lock_guard lock(mutex_);
    // Forced, because the last updates may have fallen within the redraw interval and would
    // otherwise stay unseen.
    drawLocked(true);
    if (terminal_)
        std::fputc('\n', out_);
    std::fflush(out_);
}

void ConsoleProgress::drawLocked(bool force) {
    if (!terminal_)
        return;
    const auto now = Clock::now();
    // Skipped updates lose nothing: the counts are already raised, and the next draw shows them.
    if (!force && now - lastDraw_ < RedrawInterval)
        return;
    lastDraw_ = now;
    const double elapsed = std::chrono::duration<double>(now - started_).count();
    // Right after the start the elapsed time is near zero and would give a wild rate.
    const double speed = elapsed > 0.05 ? double(bytesDone_) / elapsed : 0.0;
    // Without bytes to count the files set the bar, and with neither it is full.
    const double fraction = bytes_ > 0 ? double(bytesDone_) / double(bytes_)
                                       : (files_ > 0 ? double(filesDone_) / double(files_) : 1.0);
    constexpr int BarWidth = 24;
    // Rounded to the nearest cell: 300 of 1000 bytes give 7.2, so 7 marks and 17 dots.
    const int filled = int(fraction * BarWidth + 0.5);
    const QString bar = QString(filled, u'#') + QString(BarWidth - filled, u'.');
    // the first moments give no usable rate
    const QString left = speed > 0 && elapsed >= 1.0 ? FormatDuration(double(bytes_ - bytesDone_) / speed)
                                                     : QStringLiteral("--:--");
    QString line =
        QStringLiteral("[%1] %2/%3 files  %4/%5  %6/s  %7 left")
            .arg(bar)
            .arg(filesDone_)
            .arg(files_)
            .arg(FormatBytes(double(bytesDone_)), FormatBytes(double(bytes_)), FormatBytes(speed), left);
    const int width = int(line.size());
    // The line is drawn over the previous one, so a shorter one is padded: after 70 characters, a
    // line of 66 gets 4 spaces to wipe the rest.
    if (width < lastWidth_)
        line += QString(lastWidth_ - width, u' ');
    lastWidth_ = width;
    std::fprintf(out_, "\r%s", line.toUtf8().constData());
    // The line has no newline, so a buffered stream might hold it back without this.
    std::fflush(out_);
}

} // namespace orvane::publish
