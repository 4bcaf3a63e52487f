/*
 * Runs the build, dry-run, prune, push and check commands and turns what each one yields into
 * console lines and an exit status. The Run functions leave the work to the builder, planner,
 * pusher and checker, which hand back a summary, plan or report to print. Results go to stdout;
 * warnings and errors go to stderr through PrintWarnings and PrintError, which flush stdout first
 * so that the two streams keep their order. A build or push that is stopped is reported here with
 * ExitProblems, while their other errors pass on to the caller.
 */
#include "tools/publish/cli/commands.h"

#include "tools/publish/build/builder.h"
#include "tools/publish/build/planner.h"
#include "tools/publish/build/preview.h"
#include "tools/publish/check/checker.h"
#include "tools/publish/check/origin.h"
#include "tools/publish/grace/grace.h"
#include "tools/publish/job/stopped.h"
#include "tools/publish/push/push.h"
#include "util/run_log.h"
#include "util/text.h"

#include <QCoreApplication>
#include <QDateTime>

#include <cstdio>

namespace orvane::publish {

// The text is an argument to %s and never the format itself, so a percent sign in a path prints as
// it stands. The byte array from toLocal8Bit is a temporary that lives until the fprintf statement
// ends, which keeps constData valid for the call.
void Print(std::FILE* out, const QString& text) {
    // every line may carry an address an operator typed with its password, or a server's words
    std::fprintf(out, "%s\n", TerminalSafe(RedactUrlCredentials(text)).toLocal8Bit().constData());
}

void PrintWarnings(const QStringList& warnings, const ConsoleOptions& console) {
    if (console.quiet)
        return;
    // stdout may be buffered while stderr is not; without the flush, a warning could appear ahead
    // of lines printed before it when both go to the same place.
    std::fflush(stdout);
    for (const QString& warning : warnings)
        Print(stderr, QCoreApplication::translate("Commands", "warning: %1").arg(warning));
}

namespace {

// The dry run's comparison with the release in the output folder: a line per file that differs.
void PrintPreview(const ReleasePreview& preview) {
    // Holds pointers to the preview's lists rather than copies, so the table must not outlive
    // `preview`. The order here is the order of the report.
    const std::pair<const char*, const QStringList*> kinds[] = {
        {"new", &preview.added}, {"changed", &preview.changed}, {"removed", &preview.removed}};
    for (const auto& [kind, paths] : kinds) {
        // The negative width pads on the right to ten characters, so the paths line up. The path
        // is filled in last: a later arg() would take a "%1" inside a file name for a marker of
        // its own.
        for (const QString& path : *paths)
            Print(stdout, QStringLiteral("%1  %2").arg(QString::fromLatin1(kind), -10).arg(path));
    }
    Print(stdout,
          QCoreApplication::translate(
              "Commands", "since the release in OUT_DIR: %1 new, %2 changed, %3 unchanged, %4 removed; "
                          "a player on it downloads the archives of %5 of files (patches are made by "
                          "the build), a new player also %6 of unchanged archives")
              .arg(preview.added.size())
              .arg(preview.changed.size())
              .arg(preview.unchanged.size())
              .arg(preview.removed.size())
              .arg(FormatBytes(double(preview.changedFileBytes)))
              .arg(FormatBytes(double(preview.unchangedArchiveBytes))));
}

// What players download from the new release, its patches and its signature.
void PrintRelease(const BuildSummary& summary) {
    for (const QString& patch : summary.patchesMade)
        Print(stdout, QStringLiteral("patch %1").arg(patch));
    Print(stdout,
          QCoreApplication::translate(
              "Commands", "a player on the previous release downloads %1 (%2 without patches; %3 files "
                          "by patch), a new player %4")
              .arg(FormatBytes(double(summary.update.withPatches)))
              .arg(FormatBytes(double(summary.update.withoutPatches)))
              .arg(summary.update.patched)
              .arg(FormatBytes(double(summary.update.newPlayer))));
    // An empty expiry means that the list has no end date, and the line says so instead of leaving
    // a gap.
    const QString expiry = summary.expires.isEmpty()
                               ? QCoreApplication::translate("Commands", "never expires")
                               : QCoreApplication::translate("Commands", "expires %1").arg(summary.expires);
    // Both texts go into one arg() call, which replaces the markers in a single pass, so nothing
    // inside a signer's text is taken for a marker.
    Print(stdout, summary.signedBy.isEmpty()
                      ? QCoreApplication::translate("Commands", "unsigned; %1").arg(expiry)
                      : QCoreApplication::translate("Commands", "signed by %1; %2")
                            .arg(summary.signedBy.join(QStringLiteral(", ")), expiry));
}

} // namespace

// Takes no console options, so errors are printed in quiet mode too. The flush puts the error
// after the report lines that came before it.
void PrintError(const QString& text) {
    std::fflush(stdout);
    Print(stderr, QStringLiteral("orvane-publish: %1").arg(text));
}

// The exit status is ExitOk once BuildUpdateFolder returns, even with warnings. A stop gives
// ExitProblems, and any other error is thrown on for the caller to print.
int RunBuild(const BuildOptions& options, const ConsoleOptions& console) {
    ConsoleProgress progress(stdout, console.quiet ? ProgressStyle::None : console.progress);
    BuildSummary summary;
    try {
        summary = BuildUpdateFolder(options, &progress);
    } catch (const StoppedError& stopped) {
        // The progress display is interrupted before the error is printed, so the two do not mix
        // on the console.
        progress.interrupt();
        PrintError(QCoreApplication::translate(
                       "Commands",
                       "stopped after %1 of %2 files; nothing was published: %3updates.lst and the "
                       "archives it names are as before")
                       .arg(stopped.done)
                       .arg(stopped.total)
                       .arg(ResolvedPath(options.outDir) + u'/'));
        return ExitProblems;
    } catch (...) {
        // The error is not printed here: the display is ended while `progress` still exists, and
        // the same exception goes on to the caller.
        progress.interrupt();
        throw;
    }
    PrintWarnings(summary.warnings, console);
    if (console.quiet)
        return ExitOk;
    for (const QString& removed : summary.removed)
        Print(stdout, QStringLiteral("removed %1").arg(removed));
    Print(stdout,
          QCoreApplication::translate(
              "Commands", "%1 files (%2): %3 packed (%4), %5 unchanged, %6 old files removed after their "
                          "grace period, %7 listed as removed")
              .arg(summary.files)
              .arg(FormatBytes(double(summary.bytes)))
              .arg(summary.packed.size())
              .arg(FormatBytes(double(summary.packedBytes)))
              .arg(summary.unchanged.size())
              .arg(summary.removed.size())
              .arg(summary.withdrawn.size()));
    PrintRelease(summary);
    if (!summary.waiting.isEmpty())
        Print(stdout, QCoreApplication::translate("Commands", "%1 files no longer named wait for their grace "
                                                              "period (%2)")
                          .arg(summary.waiting.size())
                          .arg(GraceListName));
    return ExitOk;
}

// The clock is read once and passed in with the grace period, so every file in this run is judged
// against the same moment. Errors pass straight to the caller.
int RunPrune(const QString& outDir, qint64 graceSeconds, const ConsoleOptions& console) {
    const GraceSummary summary = PruneUpdateFolder(outDir, QDateTime::currentSecsSinceEpoch(), graceSeconds);
    if (console.quiet)
        return ExitOk;
    for (const QString& removed : summary.removed)
        Print(stdout, QStringLiteral("removed %1").arg(removed));
    Print(stdout,
          QCoreApplication::translate("Commands", "%1 old files removed, %2 wait for their grace period")
              .arg(summary.removed.size())
              .arg(summary.waiting.size()));
    return ExitOk;
}

int RunDryRun(const BuildOptions& options, const ConsoleOptions& console) {
    const BuildPlan plan = PlanBuild(options);
    PrintWarnings(plan.warnings, console);
    // Quiet mode ends here, before the listing and also before the comparison with the previous
    // release, so that PreviewRelease is not run at all. A plan that cannot be made still raises
    // its error above.
    if (console.quiet)
        return ExitOk;
    qint64 startup = 0, bytes = 0;
    for (const PlannedFile& file : plan.files) {
        const QString link =
            file.linkTarget.isEmpty() ? QString() : QStringLiteral(" -> %1").arg(file.linkTarget);
        // The relative path and the link go in with one arg() call, so a percent sign in the path
        // cannot swallow the link. For a file that is no link, the third marker becomes empty.
        Print(stdout, QStringLiteral("%1  %2%3")
                          .arg(file.startup ? QStringLiteral("start-up") : QStringLiteral("full check"), -10)
                          .arg(file.relative, link));
        startup += file.startup ? 1 : 0;
        bytes += file.size;
    }
    // The self file is held apart from plan.files, so its size is added here and its count in the
    // summary line below.
    if (plan.self) {
        Print(stdout, QStringLiteral("%1  %2").arg(QStringLiteral("self"), -10).arg(plan.self->relative));
        bytes += plan.self->size;
    }
    for (const QString& excluded : plan.excluded)
        Print(stdout, QStringLiteral("%1  %2").arg(QStringLiteral("excluded"), -10).arg(excluded));
    // Files that are not start-up files count as full check. With 10 planned files, 3 of them
    // start-up, and a self file, the line reads 11 files: 3 start-up, 7 full check, 1 self.
    const qint64 files = qint64(plan.files.size());
    Print(stdout, QCoreApplication::translate(
                      "Commands", "dry run: %1 files (%2): %3 start-up, %4 full check, %5 self, %6 excluded; "
                                  "nothing written to %7")
                      .arg(files + (plan.self ? 1 : 0))
                      .arg(FormatBytes(double(bytes)))
                      .arg(startup)
                      .arg(files - startup)
                      .arg(plan.self ? 1 : 0)
                      .arg(plan.excluded.size())
                      .arg(plan.outDir));
    PrintPreview(PreviewRelease(plan));
    return ExitOk;
}

int RunPush(const PushOptions& options, const ConsoleOptions& console) {
    // QT_TRANSLATE_NOOP only marks the two words for the translation tools, under the context
    // "Progress"; the plain English literals are what is passed on.
    ConsoleProgress progress(stdout, console.quiet ? ProgressStyle::None : console.progress,
                             QT_TRANSLATE_NOOP("Progress", "uploaded"),
                             QT_TRANSLATE_NOOP("Progress", "archives"));
    PushSummary summary;
    try {
        summary = PushUpdateFolder(options, &progress);
    } catch (const StoppedError& stopped) {
        // As in a build, the display ends before the message. The counts come from the exception,
        // because `summary` was never assigned.
        progress.interrupt();
        PrintError(QCoreApplication::translate(
                       "Commands",
                       "stopped after %1 of %2 archives; updates.lst was not sent, so players still "
                       "read the previous manifest (run the same push again to finish)")
                       .arg(stopped.done)
                       .arg(stopped.total));
        return ExitProblems;
    } catch (...) {
        progress.interrupt();
        throw;
    }
    if (console.quiet)
        return ExitOk;
    for (const QString& key : summary.deleted)
        Print(stdout, QStringLiteral("deleted %1").arg(key));
    // The unchanged count is derived: with 8 archives and 3 uploaded, 5 are unchanged. The
    // manifest has its own word, and the grace period is turned from seconds into hours, so 172800
    // prints as 48.
    Print(stdout,
          QCoreApplication::translate(
              "Commands", "%1 objects and archives: %2 uploaded (%3), %4 unchanged; updates.lst %5; %6 "
                          "old files deleted, %7 kept until their grace period of %8 hours has passed")
              .arg(summary.archives)
              .arg(summary.uploaded.size())
              .arg(FormatBytes(double(summary.uploadedBytes)))
              .arg(summary.archives - summary.uploaded.size())
              .arg(summary.manifestUploaded ? QCoreApplication::translate("Commands", "uploaded")
                                            : QCoreApplication::translate("Commands", "unchanged"))
              .arg(summary.deleted.size())
              .arg(summary.waiting.size())
              .arg(options.graceSeconds / 3600));
    return ExitOk;
}

namespace {

// `counts` is indexed as RunCheck fills it: start-up, full check, neither, self, removed. Taking
// the array by reference fixes its length at five. The counts describe the target's own entries,
// whereas `problems` also includes those found at mirrors and behind the cache.
void PrintCheckSummary(const CheckReport& report, const int (&counts)[5], qsizetype problems) {
    Print(stdout, QCoreApplication::translate("Commands", "release: %1").arg(report.release));
    for (const QString& line : report.keyList)
        Print(stdout, QCoreApplication::translate("Commands", "key list: %1").arg(line));
    if (!report.hosts.isEmpty())
        Print(stdout, QCoreApplication::translate("Commands", "hosts file: %1").arg(report.hosts));
    // Stays empty when nothing is removed, so the fifth marker vanishes from the line; with 2
    // removed entries it becomes ", 2 removed".
    QString removed;
    if (counts[4] > 0)
        removed = QCoreApplication::translate("Commands", ", %1 removed").arg(counts[4]);
    Print(stdout, QCoreApplication::translate(
                      "Commands", "%1 start-up, %2 full check, %3 neither, %4 self%5; %6 problems")
                      .arg(counts[0])
                      .arg(counts[1])
                      .arg(counts[2])
                      .arg(counts[3])
                      .arg(removed)
                      .arg(problems));
}

} // namespace

// Checks the target first, then its mirrors, then the cache against `origin`, and adds up the
// problems before the summary is printed. Problems found are printed and lead to ExitProblems
// rather than being thrown.
int RunCheck(const QString& target, const ConsoleOptions& console, const std::atomic<bool>* stop,
             const std::vector<PublicKey>& keys, const QString& origin) {
    // the temporary folder of a remote check goes with `opened`, also when Ctrl-C stops it
    const CheckTarget opened = OpenCheckTarget(target, stop);
    // With a manifest problem, the check ends before any archive is looked at. The line is printed
    // in quiet mode too, since it is the reason for the exit status.
    if (!opened.manifestProblem.isEmpty()) {
        Print(stdout, QCoreApplication::translate("Commands", "problem: %1").arg(opened.manifestProblem));
        return ExitProblems;
    }
    // Shared by the target and its mirrors: the manifest and keys stay the same and only the
    // source of the archives changes. Each call has a progress display of its own.
    const auto checkArchives = [&](ArchiveSource& archives) {
        ConsoleProgress progress(stdout, console.quiet ? ProgressStyle::None : console.progress,
                                 QT_TRANSLATE_NOOP("Progress", "checked"),
                                 QT_TRANSLATE_NOOP("Progress", "archives"));
        try {
            return CheckManifest(opened.manifestFile, archives, keys, &progress, stop);
        } catch (...) {
            // This has to happen inside the lambda: `progress` is destroyed on the way out, so the
            // handler that prints the stop message can no longer reach it.
            progress.interrupt();
            throw;
        }
    };
    CheckReport report;
    try {
        report = checkArchives(*opened.archives);
    } catch (const StoppedError& stopped) {
        PrintError(QCoreApplication::translate(
                       "Commands", "stopped after %1 of %2 archives; its temporary files are removed")
                       .arg(stopped.done)
                       .arg(stopped.total));
        return ExitProblems;
    }
    PrintWarnings(report.warnings, console);
    int counts[5] = {};
    // Starts from the problems of the release as a whole; those of single entries, mirrors and the
    // cache are added as they are found.
    qsizetype problems = report.problems.size();
    for (const CheckedEntry& entry : report.entries) {
        // In quiet mode an entry is listed only if it has problems, so that the problem lines
        // below it still have their path above them.
        if (!console.quiet || !entry.problems.isEmpty())
            Print(stdout,
                  QStringLiteral("%1  %2  %3").arg(entry.key, -5).arg(entry.list, -10).arg(entry.path));
        for (const QString& problem : entry.problems)
            Print(stdout, QCoreApplication::translate("Commands", "       problem: %1").arg(problem));
        problems += entry.problems.size();
        // Picks the slot by the name of the entry's list; a name other than these four falls into
        // slot 4, printed as removed. An entry in "full check" raises counts[1], for example.
        counts[entry.list == u"start-up"     ? 0
               : entry.list == u"full check" ? 1
               : entry.list == u"neither"    ? 2
               : entry.list == u"self"       ? 3
                                             : 4]++;
    }
    for (const QString& problem : report.problems)
        Print(stdout, QCoreApplication::translate("Commands", "problem: %1").arg(problem));
    // This flag, not the number in `problems`, decides the exit status. It starts with the
    // target's verdict and can only go from true to false below.
    bool clean = report.clean();
    // every mirror must serve the same archives for the same manifest; a folder on disk has no mirrors
    // to reach
    const QStringList mirrors =
        opened.scratchDir.isEmpty() ? QStringList() : MirrorAddresses(opened.manifestFile);
    for (const QString& mirror : mirrors) {
        // The source lives for one pass of the loop, so a mirror's source is released before the
        // next mirror is opened.
        const std::unique_ptr<ArchiveSource> archives = MirrorArchives(opened, mirror, stop);
        const CheckReport mirrored = checkArchives(*archives);
        for (const CheckedEntry& entry : mirrored.entries) {
            for (const QString& problem : entry.problems)
                Print(stdout,
                      QCoreApplication::translate("Commands", "problem: mirror %1: %2").arg(mirror, problem));
            problems += entry.problems.size();
        }
        clean = clean && mirrored.clean();
    }
    // Without an origin there is nothing to compare the cache with, and this step is skipped.
    if (!origin.isEmpty()) {
        const QStringList stale = StaleCacheProblems(opened, origin, stop);
        for (const QString& problem : stale)
            Print(stdout, QCoreApplication::translate("Commands", "problem: %1").arg(problem));
        problems += stale.size();
        clean = clean && stale.isEmpty();
    }
    // Comes last because its total includes the mirrors and the cache. Quiet mode drops the
    // summary but leaves the exit status as it is.
    if (!console.quiet)
        PrintCheckSummary(report, counts, problems);
    return clean ? ExitOk : ExitProblems;
}

} // namespace orvane::publish
