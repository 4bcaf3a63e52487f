/*
 * Turns the publishing options and a walk through the game folder into a BuildPlan, writing
 * nothing. PlanBuild settles the folders and the self entry first, because the walk in
 * ListGameFiles cuts paths by the game folder's length and compares them with the self name. The
 * walk sorts what it finds into planned files, exclusions, warnings and refusals, and marks the
 * globs that matched. Refusals are gathered and raised together, while a bad argument stops the
 * planning at once. The files are then sorted into manifest order, and globs without a match
 * become warnings, or an error under `strict`.
 */
#include "tools/publish/build/planner.h"

#include "tools/publish/build/glob.h"
#include "tools/publish/build/links.h"
#include "tools/publish/build/rules.h"
#include "update/manifest/manifest.h"
#include "util/address.h"
#include "util/errors.h"
#include "util/game_files.h"
#include "util/text.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <sys/stat.h>

namespace orvane::publish {

namespace {

const QString ManifestName = QString::fromLatin1(Manifest::FileName);

// The prefix tests in CheckFolders and the cutting of relative paths need exactly one "/" at the
// end; the root folder "/" stays as it is.
QString WithSlash(QString dir) {
    if (!dir.endsWith(u'/'))
        dir += u'/';
    return dir;
}

PlannedFile ListedFile(const QString& relative, const QString& source, qint64 size, bool startup) {
    FileEntry entry;
    // The path must be set before archivePath() and fileName() are asked for, as both are taken
    // from this entry. "data/a.pak" is listed as "data\a.pak", while `relative` keeps its "/" form
    // for globs and messages.
    entry.path = QString(relative).replace(u'/', u'\\');
    return {relative, entry.path, entry.archivePath(), entry.fileName(), source, size, startup, false, {}};
}

PlannedFile SelfFile(const QString& name, const QString& source, qint64 size) {
    SelfEntry entry;
    entry.name = name;
    return {name, name, entry.archivePath(), entry.deliveredName(), source, size, false, true, {}};
}

// A glob given on the command line, and whether any file matched it.
struct UsedGlob {
    QString option; // "--startup"
    PathGlob glob;
    // Set by AnyMatches during the walk and read by PlanBuild afterwards to report globs that
    // matched nothing.
    bool used = false;
};

std::vector<UsedGlob> Globs(const QString& option, const QStringList& patterns) {
    std::vector<UsedGlob> globs;
    for (const QString& pattern : patterns)
        globs.push_back({option, PathGlob(pattern), false});
    return globs;
}

// Whether any glob matches; every glob that does is marked used, so each one's use is known.
bool AnyMatches(std::vector<UsedGlob>& globs, const QString& relative) {
    bool any = false;
    for (UsedGlob& g : globs) {
        if (g.glob.matches(relative)) {
            g.used = true;
            any = true;
        }
    }
    return any;
}

// The two folders, with the guard rails against arguments given the wrong way round.
void CheckFolders(const BuildOptions& options, BuildPlan& plan) {
    const QFileInfo gameInfo(options.gameDir);
    if (!gameInfo.exists())
        throw Error(
            QCoreApplication::translate("Planner", "GAME_DIR %1 does not exist").arg(options.gameDir));
    if (!gameInfo.isDir())
        throw Error(
            QCoreApplication::translate("Planner", "GAME_DIR %1 is not a folder").arg(options.gameDir));
    // Canonical, so that the comparisons below and the link targets in JudgeLink are measured
    // against the same spelling of the folder.
    plan.gameDir = WithSlash(gameInfo.canonicalFilePath());
    // The output folder may not exist yet, and canonicalFilePath() would then give an empty text;
    // ResolvedPath resolves as much of it as exists.
    plan.outDir = WithSlash(ResolvedPath(options.outDir));
    if (QFileInfo(plan.gameDir + ManifestName).isFile())
        throw Error(QCoreApplication::translate(
                        "Planner",
                        "GAME_DIR %1 holds %2, so it looks like an update folder, not a game folder: "
                        "are GAME_DIR and OUT_DIR the wrong way round? (If %2 was left there by a "
                        "launcher, delete it.)")
                        .arg(options.gameDir, ManifestName));
    if (plan.outDir == plan.gameDir)
        throw Error(QCoreApplication::translate(
                        "Planner", "OUT_DIR %1 is GAME_DIR itself: the update folder must be a folder of its "
                                   "own, outside the game folder")
                        .arg(options.outDir));
    // Both sides end in "/", so "/srv/game-out/" is not mistaken for a folder inside "/srv/game/".
    // The equal case has already been raised above with its own message.
    if (plan.outDir.startsWith(plan.gameDir))
        throw Error(QCoreApplication::translate(
                        "Planner",
                        "OUT_DIR %1 lies inside GAME_DIR %2: the update folder must lie outside the "
                        "game folder (are GAME_DIR and OUT_DIR the wrong way round?)")
                        .arg(options.outDir, options.gameDir));
    if (plan.gameDir.startsWith(plan.outDir))
        throw Error(QCoreApplication::translate(
                        "Planner", "GAME_DIR %1 lies inside OUT_DIR %2: the update folder must not hold the "
                                   "game folder")
                        .arg(options.gameDir, options.outDir));
    // A folder that is still missing passes; only something else standing under that name is an
    // error.
    const QFileInfo outInfo(plan.outDir);
    if (outInfo.exists() && !outInfo.isDir())
        throw Error(QCoreApplication::translate("Planner", "OUT_DIR %1 is not a folder").arg(options.outDir));
}

// Without --self there is no self entry and the plan goes on without one. Otherwise the file must
// exist, and its own name, without the folder it lies in, becomes the manifest path.
std::optional<PlannedFile> CheckSelf(const BuildOptions& options) {
    if (options.selfFile.isEmpty())
        return std::nullopt;
    const QFileInfo info(options.selfFile);
    if (!info.isFile())
        throw Error(QCoreApplication::translate("Planner", "--self %1 is not a file").arg(options.selfFile));
    const QString name = info.fileName();
    // the restart script names the launcher without quotes
    if (!IsPlainFileName(name) || name.contains(u' ') || name != name.trimmed())
        throw Error(
            QStringLiteral(
                "The launcher's name '%1' cannot be used: it must be a plain file name without blanks")
                .arg(name));
    return SelfFile(name, info.absoluteFilePath(), info.size());
}

// An archive address must not be a folder on the way to another one, nor the manifest's.
void RefuseArchiveFolderClashes(const BuildPlan& plan, QStringList& refused) {
    // The set must be complete before the second loop starts, because a file can clash with one
    // that was listed after it. Archive addresses go in with lower-case letters, so a clash that
    // differs only in case is found too.
    QSet<QString> archiveKeys{ManifestName};
    for (const PlannedFile& file : plan.files)
        archiveKeys.insert(file.archive.toLower());
    if (plan.self)
        archiveKeys.insert(plan.self->archive.toLower());
    for (const PlannedFile& file : plan.files) {
        const QString key = file.archive.toLower();
        // Tests each leading folder of the address: "data/maps/a.z" looks up "data", then
        // "data/maps". The full address is not looked up, as it would find itself. indexOf() gives
        // -1 after the last "/", which ends the loop.
        for (qsizetype slash = key.indexOf(u'/'); slash > 0; slash = key.indexOf(u'/', slash + 1)) {
            if (archiveKeys.contains(key.left(slash))) {
                refused.append(QCoreApplication::translate(
                                   "Planner", "%1: its folder has the name of an archive or of the manifest")
                                   .arg(file.relative));
                // One clash is enough to refuse the file, so it is reported once.
                break;
            }
        }
    }
}

// Why a game file that is not left out cannot be published, or an empty text.
QString PublishingProblem(const BuildOptions& options, const BuildPlan& plan, const QString& relative) {
    // The first reason found is the one reported, so a file is refused with a single text even if
    // several rules speak against it.
    if (QString problem = ManifestPathProblem(relative); !problem.isEmpty())
        return problem;
    if (QString problem = LauncherFileProblem(relative, plan.self ? plan.self->manifestPath : QString());
        !problem.isEmpty())
        return problem;
    // the launcher writes the player's choices there; publishing it puts them back at every check
    if (!options.allowPlayerFiles && IsGameOptionFile(relative))
        return QCoreApplication::translate(
            "Planner", "the launcher writes the player's settings to this file, so publishing it would "
                       "replace them at every check: leave it out with --exclude, or publish it anyway "
                       "with --allow-player-files");
    return {};
}

// Every file of the game folder goes to the plan or to the excluded list; returns the refused names
// with their reasons.
QStringList ListGameFiles(const BuildOptions& options, BuildPlan& plan, std::vector<UsedGlob>& excludes,
                          std::vector<UsedGlob>& startups) {
    // The order of the tests below matters. Exclusion comes first, so that --exclude can remove a
    // file which a later test would refuse; the self file is taken out before the publishing rules
    // see it.
    QStringList refused;
    QHash<QString, QString> folded; // lower-case path -> path, for names that differ only in case
    // folders are listed for their links alone: a folder link is never followed
    QDirIterator it(plan.gameDir,
                    QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        // gameDir ends in "/", so cutting its length leaves "data/a.pak" without a leading
        // separator.
        const QString relative = path.mid(plan.gameDir.size());
        // For an ordinary folder the left side already decides, so the globs are not tried on it
        // and a folder alone does not mark one as used. A link to a folder does reach the globs,
        // and an excluded one is passed over here before it could be refused.
        if ((info.isDir() && !info.isSymLink()) || AnyMatches(excludes, relative)) {
            if (!info.isDir())
                plan.excluded.append(relative);
            continue;
        }
        if (info.isSymLink() && info.isDir()) {
            refused.append(QCoreApplication::translate("Planner", "%1: a folder link, which is not followed")
                               .arg(relative));
            continue;
        }
        // Needs plan.self, which is why PlanBuild calls CheckSelf before the walk. Letter case is
        // ignored, so "Orvane.exe" in the folder is recognised for a self file "orvane.exe".
        if (plan.self && relative.compare(plan.self->manifestPath, Qt::CaseInsensitive) == 0) {
            plan.warnings.append(
                QStringLiteral(
                    "%1 is left out of the file list: the launcher updates itself through its self entry")
                    .arg(relative));
            continue;
        }
        // For an ordinary file the source is the path found; for a link it is replaced by the
        // resolved target, while `relative` stays the link's own path and is the name published.
        QString source = path;
        QString linkTarget;
        if (info.isSymLink()) {
            const LinkJudgement link = JudgeLink(plan.gameDir, path, options.followLinks);
            if (!link.problem.isEmpty()) {
                refused.append(QStringLiteral("%1: %2").arg(relative, link.problem));
                continue;
            }
            // the target is read from here on, so a link changed meanwhile cannot lead elsewhere
            source = link.target;
            linkTarget = link.target.mid(plan.gameDir.size());
        }
        if (const QString problem = PublishingProblem(options, plan, relative); !problem.isEmpty()) {
            refused.append(QStringLiteral("%1: %2").arg(relative, problem));
            continue;
        }
        // "Data/a.txt" and "data/A.txt" share the key "data/a.txt" and would be one file where
        // case is ignored. The one met second is refused, with the first named in its message.
        // Only files that passed the tests above enter the table.
        const QString key = relative.toLower();
        if (const auto other = folded.constFind(key); other != folded.constEnd()) {
            refused.append(QCoreApplication::translate("Planner", "%1: differs from %2 only in letter case")
                               .arg(relative, *other));
            continue;
        }
        folded.insert(key, relative);
        // one stat of what is read, for its size and time
        struct stat status {};
        // A failed stat does not stop the planning: the file stays in the plan with size 0, and
        // modifiedNs keeps its -1 for unknown.
        const bool known = ::stat(QFile::encodeName(source).constData(), &status) == 0;
        // The startup globs are tried only on files that get this far, so a --startup pattern
        // whose matches were all excluded or refused still counts as unused.
        PlannedFile file =
            ListedFile(relative, source, known ? qint64(status.st_size) : 0, AnyMatches(startups, relative));
        file.linkTarget = linkTarget;
        // Seconds and nanoseconds are joined into one number: 2 s and 5 ns give 2000000005. The
        // cast comes before the multiplication so that it is done in 64 bits.
        if (known)
            file.modifiedNs = qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
        plan.files.push_back(std::move(file));
    }
    return refused;
}

} // namespace

// Walks up from the full path until something exists, collecting the missing tail in `rest`. If
// "/a/link" leads to "/b" and nothing below it exists, "/a/link/new/out" leaves `rest` as
// "/new/out" and gives "/b/new/out".
QString ResolvedPath(const QString& path) {
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString existing = absolute;
    QString rest;
    while (!QFileInfo::exists(existing)) {
        const qsizetype slash = existing.lastIndexOf(u'/');
        // Only the root is left above this name, so there is no link to resolve and the absolute
        // path is the answer: "/new" stays "/new".
        if (slash <= 0)
            return absolute;
        rest.prepend(existing.mid(slash));
        existing.truncate(slash);
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    // canonicalFilePath() is empty if the folder has vanished since the loop saw it; the
    // unresolved path is used then.
    return canonical.isEmpty() ? absolute : QDir::cleanPath(canonical + rest);
}

BuildPlan PlanBuild(const BuildOptions& options) {
    BuildPlan plan;
    CheckFolders(options, plan);
    if (!options.server.isEmpty() && !IsNumericAddress(options.server))
        throw Error(QCoreApplication::translate("Planner", "--server '%1' is not an IPv4 or IPv6 address")
                        .arg(options.server));
    if (options.level < 0 || options.level > 9)
        throw Error(QCoreApplication::translate("Planner", "The compression level must be 0 to 9"));
    plan.self = CheckSelf(options);

    std::vector<UsedGlob> excludes = Globs(QStringLiteral("--exclude"), options.excludeGlobs);
    std::vector<UsedGlob> startups = Globs(QStringLiteral("--startup"), options.startupGlobs);
    QStringList refused = ListGameFiles(options, plan, excludes, startups);
    // Runs after the walk because a clash can be judged only when the addresses of all planned
    // files are known. It adds to the same list, so one error names both kinds of refusal.
    RefuseArchiveFolderClashes(plan, refused);
    if (!refused.isEmpty()) {
        refused.sort();
        throw Error(QCoreApplication::translate("Planner", "These files cannot be published:\n  %1")
                        .arg(refused.join(QStringLiteral("\n  "))));
    }
    // Letter case is ignored first, and the exact comparison decides between names equal but for
    // case. The result does not depend on the order in which the folder was listed.
    std::sort(plan.files.begin(), plan.files.end(), [](const PlannedFile& a, const PlannedFile& b) {
        const int folded = a.manifestPath.compare(b.manifestPath, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a.manifestPath < b.manifestPath;
    });
    plan.excluded.sort();

    QStringList unused;
    // Reads the marks left by the walk, so it must come after ListGameFiles.
    for (const std::vector<UsedGlob>* globs : {&startups, &excludes}) {
        for (const UsedGlob& g : *globs) {
            if (!g.used)
                unused.append(QCoreApplication::translate("Planner", "%1 '%2' matches no file")
                                  .arg(g.option, g.glob.pattern()));
        }
    }
    // Under `strict` the unused globs are joined into one error; otherwise they join the warnings
    // and the build may go on.
    if (options.strict && !unused.isEmpty())
        throw Error(QStringLiteral("%1 (--strict)").arg(unused.join(QStringLiteral("; "))));
    plan.warnings.append(unused);
    for (const PlannedFile& file : plan.files) {
        if (file.size == 0)
            plan.warnings.append(QCoreApplication::translate(
                                     "Planner", "%1 is empty: its CRC-32 is 0, which the launcher also "
                                                "computes for a missing file, so it never creates it")
                                     .arg(file.relative));
    }
    return plan;
}

} // namespace orvane::publish
