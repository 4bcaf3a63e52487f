/*
 * Checks a branding folder, reports on it and saves a preview picture of the resulting look.
 * RunBrand drives the run: the folder's report supplies the problems, the picture count and the
 * branding, and the branding becomes the Look that the preview is drawn from. Problems and
 * warnings go to stderr, the summary to stdout. The preview is saved even when there are problems,
 * and they decide only the closing message and the exit status.
 */
#include "tools/publish/brand/brand_command.h"

#include "branding/branding_check.h"
#include "branding/picture_table.h"
#include "launcher/settings.h"
#include "tools/publish/brand/preview.h"
#include "tools/publish/cli/commands.h"
#include "util/errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <cstdio>

namespace orvane::publish {
namespace {

// The names updater.ini beside the branding folder gives, as launchers in that game folder read them.
void PrintNames(const QString& folder) {
    // The ini is looked for beside the folder, not in it: /game/branding leads to
    // /game/updater.ini. Without that file nothing is printed.
    const QString gameDir = QFileInfo(folder).absolutePath() + u'/';
    if (!QFileInfo::exists(gameDir + QStringLiteral("updater.ini")))
        return;
    const LauncherSettings settings = LoadSettings(gameDir);
    // An empty setting counts as not given, so the line shows the built-in text in its place.
    const QString title =
        settings.windowTitle.isEmpty() ? QString::fromUtf8(DefaultWindowTitle) : settings.windowTitle;
    const QString entry = settings.entryName.isEmpty() ? QString::fromUtf8(ServerTitle) : settings.entryName;
    Print(stdout,
          QCoreApplication::translate("Brand", "%1: the window's title \"%2\", the menu entry's name \"%3\"")
              .arg(gameDir + QStringLiteral("updater.ini"), title, entry));
}

// Files of the folder that launchers never read: a name spelt otherwise ("Skin.PNG", "skin.jpg")
// leaves the built-in picture in place without a word from the launcher.
void WarnOfIgnoredFiles(const QString& folder) {
    QSet<QString> known;
    // Each slot is known by two names, its own and the one LargeFileName makes from it; the lookup
    // below is case-sensitive.
    for (const PictureSlot& place : BrandingPictures()) {
        known.insert(QString::fromLatin1(place.fileName));
        known.insert(LargeFileName(QString::fromLatin1(place.fileName)));
    }
    // Hidden entries and subfolders are listed too, so they are warned of like stray files.
    const QStringList entries = QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : entries) {
        if (!known.contains(name))
            Print(stderr, QCoreApplication::translate(
                              "Brand", "warning: %1 is not one of the branding pictures; launchers ignore it")
                              .arg(name));
    }
}

} // namespace

int RunBrand(const QString& folder, const QString& previewFile, bool quiet) {
    const QFileInfo info(folder);
    // A symbolic link passes whatever it points to and is left to CheckBrandingFolder; a missing
    // path ends here.
    if (!info.isSymLink() && !info.isDir())
        throw Error(QCoreApplication::translate("Brand", "%1 is not a folder").arg(folder));
    BrandingReport report = CheckBrandingFolder(folder);
    // Ignored files never change the exit status, so quiet drops these warnings but keeps the
    // problems below.
    if (!quiet)
        WarnOfIgnoredFiles(folder);
    for (const BrandingProblem& problem : report.problems)
        Print(stderr,
              QCoreApplication::translate("Brand", "problem: %1 %2").arg(problem.file, problem.reason));
    const bool fits = report.problems.empty();
    const int found = report.picturesFound;
    // Only the branding is moved out; the report's problems are still counted in the summary.
    const Look look(std::move(report.branding));
    const QImage preview = RenderBrandPreview(look);
    // Saving comes before the summary, which therefore names a preview only once it is written.
    if (!preview.save(previewFile, "PNG"))
        throw Error(
            QCoreApplication::translate("Brand", "The preview cannot be written to %1").arg(previewFile));
    if (!quiet) {
        std::fflush(stderr);
        PrintNames(folder);
        // Problems are tested first: 0 pictures with 1 problem reports the problem, not an empty
        // folder.
        if (!fits)
            Print(stdout, QCoreApplication::translate(
                              "Brand", "%1 pictures found, %2 problems: launchers use the built-in look; the "
                                       "preview %3 shows it")
                              .arg(found)
                              .arg(report.problems.size())
                              .arg(previewFile));
        else if (found == 0)
            Print(
                stdout,
                QCoreApplication::translate(
                    "Brand", "no branding pictures: launchers use the built-in look; the preview %1 shows it")
                    .arg(previewFile));
        else
            Print(stdout, QCoreApplication::translate(
                              "Brand", "%1 pictures fit: launchers use them; the preview %2 shows them")
                              .arg(found)
                              .arg(previewFile));
    }
    return fits ? ExitOk : ExitProblems;
}

} // namespace orvane::publish
