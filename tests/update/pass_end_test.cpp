// The lines a pass ends with, from the step alone: no session, no thread, no window.
#include "update/pass/pass_end.h"

#include "update/report/pass_reporter.h"

#include <gtest/gtest.h>

#include "tests/support/qt_print.h"

using namespace orvane;

namespace {

// Records the reporter calls as short strings in the order they arrive, so a whole ending is
// compared as one list and an extra, missing or misplaced call fails the test.
class Lines final : public PassReporter {
public:
    void status(const QString& text, bool error) override {
        // Both values go into one arg() call, which fills the markers in a single step; chained
        // calls would also replace a marker that stood inside the text.
        calls << QStringLiteral("status%1:%2").arg(Mark(error), text);
    }
    void detail(const QString& text, bool error) override {
        calls << QStringLiteral("detail%1:%2").arg(Mark(error), text);
    }
    void busy(bool busy) override { calls << QStringLiteral("busy:%1").arg(int(busy)); }
    void fileProgress(qint64 done, qint64 total) override {
        calls << QStringLiteral("file:%1/%2").arg(done).arg(total);
    }
    void totalProgress(qint64 done, qint64 total) override {
        calls << QStringLiteral("total:%1/%2").arg(done).arg(total);
    }
    // Recorded although no case expects it, so that a pass end which reported a self-update would
    // fail the comparison.
    void selfUpdateStarted() override { calls << QStringLiteral("selfupdate"); }
    void note(const QString& text) override { calls << QStringLiteral("note:") + text; }
    // Left out of the record, so calls to it have no effect on the comparison.
    void request(const QString&, long, qint64) override {}

    QStringList calls;

private:
    // Puts a ! before the colon of an error line, so status!: and status: differ and a line with
    // the right words but the wrong error flag still fails.
    static QString Mark(bool error) { return error ? QStringLiteral("!") : QString(); }
};

// The state of a finished pass and the calls it must lead to. The last two members have defaults,
// so rows for a pass that was not halted can end with the expected lines.
struct EndCase {
    const char* name;
    PassKind kind;
    QList<FailedEntry> failures;
    qsizetype missing;
    bool hostsRefused;
    bool stopped;
    QStringList lines; // the gauges, the busy state and the lines
    const char* halt = "";
    bool haltedBeforeWriting = false;
};

class PassEndLines : public ::testing::TestWithParam<EndCase> {};

// Copies the row into a PassEnd and runs ReportPassEnd once against a fresh recorder.
TEST_P(PassEndLines, SayWhatHappenedAndNeverClaimSuccessOverAFailure) {
    const EndCase& c = GetParam();
    Lines lines;
    PassEnd end;
    end.kind = c.kind;
    // PassEnd keeps a pointer, not a copy, so the list has to outlive the call; the row belongs to
    // the test parameter, which lives as long as the test.
    end.failures = &c.failures;
    end.missingFullCheckFiles = c.missing;
    end.hostsRefused = c.hostsRefused;
    end.halt = QString::fromUtf8(c.halt);
    end.haltedBeforeWriting = c.haltedBeforeWriting;
    // The 12 is the size of the total gauge: an ending that fills the gauges reports it as
    // total:12/12.
    ReportPassEnd(lines, end, 12, c.stopped);
    EXPECT_EQ(lines.calls, c.lines);
}

// The two reasons differ so that the lines show which one is quoted: the first entry gives the
// name and the reason, while the count covers the whole list.
const QList<FailedEntry> TwoFailed = {
    {QStringLiteral("a.dat"), QStringLiteral("HTTP 404: not on the server")},
    {QStringLiteral("b.dat"), QStringLiteral("checksum mismatch")}};

// A stop outranks everything and leaves only busy:0, even with two failures listed. Next come
// failures and a halt, which leave the gauges unfilled and mark both lines as errors. Only the
// remaining endings fill the gauges, before busy:0. A refused hosts step keeps the full check's
// success status and marks just the detail line. With a halt text, that text becomes the detail;
// haltedBeforeWriting decides whether the status names the disk, as in NoRoomBeforeWriting, or the
// first failed entry, as in DiskFilledUp.
INSTANTIATE_TEST_SUITE_P(
    Cases, PassEndLines,
    ::testing::Values(EndCase{"LaunchPassUpToDate",
                              PassKind::Launch,
                              {},
                              0,
                              false,
                              false,
                              {"total:12/12", "file:1/1", "busy:0", "status:", "detail:Up to date"}},
                      EndCase{"FullCheckUpToDate",
                              PassKind::FullCheck,
                              {},
                              0,
                              false,
                              false,
                              {"total:12/12", "file:1/1", "busy:0", "status:All the files have been updated",
                               "detail:Up to date"}},
                      EndCase{"OneFailed",
                              PassKind::FullCheck,
                              {TwoFailed.first()},
                              0,
                              false,
                              false,
                              {"busy:0", "status!:ERROR: a.dat could not be updated",
                               "detail!:1 file could not be updated: HTTP 404: not on the server"}},
                      // a failure wins over the missing files and the hosts step
                      EndCase{"TwoFailed",
                              PassKind::Launch,
                              TwoFailed,
                              3,
                              true,
                              false,
                              {"busy:0", "status!:ERROR: a.dat could not be updated",
                               "detail!:2 files could not be updated: HTTP 404: not on the server"}},
                      EndCase{"FilesOnlyAFullCheckFetches",
                              PassKind::Launch,
                              {},
                              2,
                              false,
                              false,
                              {"total:12/12", "file:1/1", "busy:0",
                               "status:", "detail:2 game files are missing: FULL CHECK downloads them"}},
                      EndCase{"HostsRefused",
                              PassKind::FullCheck,
                              {},
                              0,
                              true,
                              false,
                              {"total:12/12", "file:1/1", "busy:0", "status:All the files have been updated",
                               "detail!:Up to date, but the login names could not be pointed at the server"}},
                      EndCase{"Stopped", PassKind::FullCheck, TwoFailed, 0, false, true, {"busy:0"}},
                      // a stop after every file was in place leaves the gauges as they were too
                      EndCase{"StoppedWithoutFailure", PassKind::Launch, {}, 0, false, true, {"busy:0"}},
                      // no room before the first byte: nothing was written, the room is the one cause
                      EndCase{"NoRoomBeforeWriting",
                              PassKind::FullCheck,
                              {},
                              2,
                              true,
                              false,
                              {"busy:0", "status!:ERROR: not enough room on the disk",
                               "detail!:Needs 3.2 GB free on /games, 1.1 GB available"},
                              "Needs 3.2 GB free on /games, 1.1 GB available",
                              true},
                      // the disk filled up during the pass: the entry it refused, and the disk as the cause
                      EndCase{"DiskFilledUp",
                              PassKind::Launch,
                              {TwoFailed.first()},
                              0,
                              false,
                              false,
                              {"busy:0", "status!:ERROR: a.dat could not be updated",
                               "detail!:The disk is full: no room"},
                              "The disk is full: no room",
                              false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
