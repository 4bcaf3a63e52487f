/*
 * Turns a running count of files and bytes into console output, either a bar redrawn in place or
 * finished lines. The caller gives the totals with start, reports work through advance and
 * fileDone, and closes with finish or, after an early end, interrupt. These calls take one mutex,
 * so reports may come from several threads, and then hand over to the Locked helpers, which expect
 * it to be held. The bar is redrawn from the shared counters, so a skipped redraw loses nothing.
 */
#include "tools/publish/cli/progress.h"

#include "util/text.h"

#include <unistd.h>

namespace orvane::publish {

namespace {
constexpr auto RedrawInterval = std::chrono::milliseconds(100);

// One line of text, as the progress writes it (UTF-8).
void PrintLine(std::FILE* out, const QString& text) {
    std::fprintf(out, "%s\n", TerminalSafe(text).toUtf8().constData());
}

// Rounds to whole seconds first, so that a carry reaches the minutes: 59.6 becomes 60 and gives
// "1:00". Hours appear from 3600 on: 3725 gives "1:02:05".
QString FormatDuration(double seconds) {
    const qint64 s = qint64(seconds + 0.5);
    return s >= 3600 ? QStringLiteral("%1:%2:%3")
                           .arg(s / 3600)
                           .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
                           .arg(s % 60, 2, 10, QLatin1Char('0'))
                     : QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}
} // namespace

QString FormatBytes(double bytes) {
    static const char* const units[] = {
        QT_TRANSLATE_NOOP("Progress", "B"), QT_TRANSLATE_NOOP("Progress", "KB"),
        QT_TRANSLATE_NOOP("Progress", "MB"), QT_TRANSLATE_NOOP("Progress", "GB"),
        QT_TRANSLATE_NOOP("Progress", "TB")};
    int unit = 0;
    // Stops at the last of the five units, so larger amounts stay in TB and the index remains in
    // range. 1536 bytes take one step and give "1.5 KB"; below 1024 no decimals are shown.
    while (bytes >= 1024.0 && unit < 4) {
        bytes /= 1024.0;
        ++unit;
    }
    return QStringLiteral("%1 %2")
        .arg(bytes, 0, 'f', unit == 0 ? 0 : 1)
        .arg(QCoreApplication::translate("Progress", units[unit]));
}

ProgressStyle ChooseProgressStyle(const QString& option, std::FILE* out) {
    if (option == u"bar")
        return ProgressStyle::Bar;
    if (option == u"lines")
        return ProgressStyle::Lines;
    if (option == u"none")
        return ProgressStyle::None;
    // Reached for "auto" and equally for an unknown option, which raises no error here.
    return ::isatty(::fileno(out)) == 1 ? ProgressStyle::Bar : ProgressStyle::Lines;
}

// Verb and unit are translated once, here, so a translator has to be installed before the object
// is made.
ConsoleProgress::ConsoleProgress(std::FILE* out, ProgressStyle style, const char* verb, const char* unit)
    : out_(out), style_(style), verb_(QCoreApplication::translate("Progress", verb)),
      unit_(QCoreApplication::translate("Progress", unit)) {}

void ConsoleProgress::start(qint64 files, qint64 bytes) {
    const std::lock_guard lock(mutex_);
    files_ = files;
    bytes_ = bytes;
    started_ = Clock::now();
    if (style_ == ProgressStyle::Lines)
        PrintLine(out_, QCoreApplication::translate("Progress", "%1 %2, %3")
                            .arg(QString::number(files), unit_, FormatBytes(double(bytes))));
    // Forced, so that an empty bar shows at once rather than after the first report.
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
    // An item that was not packed still counts but prints no line, so the file numbers in a log
    // may skip.
    if (style_ == ProgressStyle::Lines && packed) {
        // Multiplied before the division, since integer division would give 0 until the end: 512
        // of 2048 bytes is 51200 / 2048 = 25. With no bytes to do, it is 100.
        const qint64 percent = bytes_ > 0 ? bytesDone_ * 100 / bytes_ : 100;
        PrintLine(out_, QCoreApplication::translate("Progress", "[%1/%2 %3, %4%] %5 %6")
                            .arg(QString::number(filesDone_), QString::number(files_), unit_,
                                 QString::number(percent), verb_, path));
        std::fflush(out_);
    }
    drawLocked(false);
}

void ConsoleProgress::finish() {
    const std::lock_guard lock(mutex_);
    // The last reports may have fallen inside the redraw interval; forcing this one puts the final
    // counts on screen before the line is ended.
    drawLocked(true);
    endLineLocked();
}

void ConsoleProgress::interrupt() {
    const std::lock_guard lock(mutex_);
    endLineLocked();
}

// Needs mutex_ held. Clearing the flag makes a second call harmless: no further newline is
// written.
void ConsoleProgress::endLineLocked() {
    if (lineOpen_)
        std::fputc('\n', out_);
    lineOpen_ = false;
    std::fflush(out_);
}

// Needs mutex_ held; it is not recursive, so the public methods must not be called from here.
void ConsoleProgress::drawLocked(bool force) {
    if (style_ != ProgressStyle::Bar)
        return;
    const auto now = Clock::now();
    if (!force && now - lastDraw_ < RedrawInterval)
        return;
    lastDraw_ = now;
    const double elapsed = std::chrono::duration<double>(now - started_).count();
    // Average since start, not the current rate. Under 50 ms it counts as 0, as so small a divisor
    // would give wild numbers. With 300 of 900 bytes done after 2 s, speed is 150 and the time
    // left 4 s.
    const double speed = elapsed > 0.05 ? double(bytesDone_) / elapsed : 0.0;
    const double fraction = bytes_ > 0 ? double(bytesDone_) / double(bytes_)
                                       : (files_ > 0 ? double(filesDone_) / double(files_) : 1.0);
    constexpr int BarWidth = 24;
    const int filled = int(fraction * BarWidth + 0.5);
    const QString bar = QString(filled, u'#') + QString(BarWidth - filled, u'.');
    // the first moments give no usable rate
    const QString left = speed > 0 && elapsed >= 1.0 ? FormatDuration(double(bytes_ - bytesDone_) / speed)
                                                     : QStringLiteral("--:--");
    QString line =
        QCoreApplication::translate("Progress", "[%1] %2/%3 %4  %5/%6  %7/s  %8 left")
            .arg(bar, QString::number(filesDone_), QString::number(files_), unit_,
                 FormatBytes(double(bytesDone_)), FormatBytes(double(bytes_)), FormatBytes(speed), left);
    const int width = int(line.size());
    // A carriage return does not erase, so a shorter line is padded to cover the old one: 55
    // characters after 60 get 5 spaces.
    if (width < lastWidth_)
        line += QString(lastWidth_ - width, u' ');
    // The width without padding, since the padded columns are blank already.
    lastWidth_ = width;
    std::fprintf(out_, "\r%s", TerminalSafe(line).toUtf8().constData());
    std::fflush(out_);
    lineOpen_ = true;
}

} // namespace orvane::publish
