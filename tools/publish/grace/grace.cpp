/*
 * Keeps files that the manifest no longer names for a grace period, then deletes them. A text list
 * in the output folder remembers since when each path has been waiting. ApplyGrace reads that
 * list, adds newly unnamed files and strays, drops or deletes entries and writes the list back;
 * PruneUpdateFolder does the same from the manifest on disk. Paths are joined by plain
 * concatenation, so outDir must end in a slash, which PruneUpdateFolder sees to itself.
 */
#include "tools/publish/grace/grace.h"

#include "update/manifest/object_path.h"
#include "util/errors.h"
#include "util/unique_fd.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace orvane::publish {

const QString GraceListName = QStringLiteral(".orvane-grace");

namespace {

// A hand-edited list is read no further than this.
constexpr qint64 GraceListBound = qint64(16) << 20;

// The folders a build fills with files no manifest may name any more: swept for strays.
const QStringList SweptFolders = {QStringLiteral("objects/"), QStringLiteral("patches/")};

// At most 18 digits, since any such number fits a qint64 and the later conversion cannot overflow.
// Signs and spaces are refused, so a time is never negative.
bool IsTimeText(const QString& text) {
    if (text.isEmpty() || text.size() > 18)
        return false;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

// Deletes the regular file `relative` below `outDir`, walking its folders one by one without following
// a link, then the folders it leaves empty. False when there is no such file.
bool RemoveInside(const QString& outDir, const QString& relative) {
    // For "objects/ab/x.7z" the open folders become outDir, objects and ab, so folders[i] is the
    // parent of parts[i]. Both loops rely on that.
    const QStringList parts = relative.split(u'/');
    std::vector<UniqueFd> folders;
    folders.emplace_back(::open(QFile::encodeName(outDir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folders.back().valid())
        return false;
    // Each step opens a name relative to the folder already held, with O_NOFOLLOW, so a link in
    // place of a folder ends the walk instead of leading out of outDir.
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        folders.emplace_back(::openat(folders.back().get(), QFile::encodeName(parts[i]).constData(),
                                      O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!folders.back().valid())
            return false;
    }
    const QByteArray name = QFile::encodeName(parts.back());
    struct stat status {};
    // The type is looked up without following a link, so a link or folder under this name is left
    // alone.
    if (::fstatat(folders.back().get(), name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(status.st_mode) || ::unlinkat(folders.back().get(), name.constData(), 0) != 0)
        return false;
    // From the innermost folder outwards. AT_REMOVEDIR fails on a folder that still holds
    // something, and the loop stops there, as its parents cannot be empty either. outDir itself is
    // not removed.
    for (qsizetype i = parts.size() - 2; i >= 0; --i) {
        if (::unlinkat(folders[std::size_t(i)].get(), QFile::encodeName(parts[i]).constData(),
                       AT_REMOVEDIR) != 0)
            break;
    }
    return true;
}

bool IsRegularInside(const QString& outDir, const QString& relative) {
    struct stat status {};
    return ::lstat(QFile::encodeName(outDir + relative).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

GraceList ReadGraceList(const QString& outDir, qint64 now) {
    QFile file(outDir + GraceListName);
    // A list that cannot be opened counts as empty, so files found afterwards begin a new period.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return ParseGraceList(file.read(GraceListBound), now);
}

void WriteGraceList(const QString& outDir, const GraceList& list) {
    const QString path = outDir + GraceListName;
    // No list file is kept when nothing waits.
    if (list.isEmpty()) {
        QFile::remove(path);
        return;
    }
    // QSaveFile replaces the old list at commit, so a write that fails midway leaves the previous
    // times intact.
    QSaveFile file(path);
    const QByteArray text = GraceListText(list);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        throw IoError(
            QCoreApplication::translate("Grace", "Cannot write %1: %2").arg(path, file.errorString()));
}

// Files under the swept folders that nothing names and the list lacks: left by a stopped build or a
// list edited by hand, they get a grace period too rather than staying for good.
void AddStrays(const QString& outDir, const QSet<QString>& named, GraceList& list, qint64 now) {
    for (const QString& folder : SweptFolders) {
        QDirIterator it(outDir + folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            // Cuts off outDir to get the form that the manifest and the list use, such as
            // "objects/ab/x.7z"; without the closing slash in outDir the result would start with
            // one and be refused.
            const QString relative = it.next().mid(outDir.size());
            if (!named.contains(relative) && !list.contains(relative) && GracePathProblem(relative).isEmpty())
                list.insert(relative, now);
        }
    }
}

} // namespace

// Returns the reason a path may not be in the list, or an empty text if it may. It is applied to
// lines read from the list as well as to new paths, so an edited line such as "../x.7z" does not
// lead to a deletion. The ending rule keeps the manifest and other files of the folder out of
// reach.
QString GracePathProblem(const QString& relative) {
    if (relative.isEmpty() || relative.size() > 4096 || relative.startsWith(u'/'))
        return QStringLiteral("not a relative path");
    for (const QChar c : relative) {
        if (c.unicode() < 0x20 || c == u'\\')
            return QStringLiteral("holds a control character or a backslash");
    }
    const QStringList parts = relative.split(u'/');
    for (const QString& part : parts) {
        // An empty part comes from a doubled or closing slash.
        if (part.isEmpty() || part == QStringLiteral(".") || part == QStringLiteral(".."))
            return QStringLiteral("not a plain relative path");
    }
    if (parts.first() == QStringLiteral("history"))
        return QStringLiteral("inside history/");
    if (!relative.endsWith(QStringLiteral(".7z")) && !relative.endsWith(QStringLiteral(".zst")))
        return QStringLiteral("neither an archive nor a patch");
    return {};
}

GraceList ParseGraceList(const QByteArray& text, qint64 now) {
    GraceList list;
    for (const QByteArray& rawLine : text.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        const qsizetype space = line.indexOf(u' ');
        // Without a space indexOf gives -1, so blank lines and lines holding a single word are
        // skipped.
        if (space <= 0)
            continue;
        const QString time = line.left(space);
        const QString relative = line.mid(space + 1).trimmed();
        if (!IsTimeText(time) || !GracePathProblem(relative).isEmpty())
            continue;
        // A time in the future would put off the deletion, so it is cut to now: with now 1000,
        // "5000 objects/a.7z" counts from 1000.
        const qint64 since = std::min(time.toLongLong(), now);
        const auto it = list.constFind(relative);
        // Of repeated lines the earliest time wins, whatever their order: 900 and 700 for one path
        // give 700.
        if (it == list.constEnd() || *it > since)
            list.insert(relative, since);
    }
    return list;
}

QByteArray GraceListText(const GraceList& list) {
    QByteArray text;
    // Written as time, space, path, the form ParseGraceList splits at the first space, so spaces
    // within a path survive.
    for (auto it = list.constBegin(); it != list.constEnd(); ++it)
        text += QByteArray::number(it.value()) + ' ' + it.key().toUtf8() + '\n';
    return text;
}

QSet<QString> NamedPaths(const Manifest& manifest) {
    const NamedFiles named = FilesNamedBy(manifest);
    QSet<QString> paths(named.archives.begin(), named.archives.end());
    paths.unite(QSet<QString>(named.objects.begin(), named.objects.end()));
    return paths;
}

GraceSummary ApplyGrace(const QString& outDir, const QSet<QString>& named, const QStringList& unnamed,
                        qint64 now, qint64 graceSeconds) {
    GraceList list = ReadGraceList(outDir, now);
    for (const QString& relative : unnamed) {
        // A path already listed keeps its time; inserting it again would restart the period at
        // each run and the file would never become due.
        if (!named.contains(relative) && !list.contains(relative) && GracePathProblem(relative).isEmpty())
            list.insert(relative, now);
    }
    AddStrays(outDir, named, list, now);
    GraceSummary summary;
    for (auto it = list.begin(); it != list.end();) {
        const QString& relative = it.key();
        // A file named again leaves the list, so if it is dropped later it gets a full new period.
        // Entries whose file is gone leave too.
        if (named.contains(relative) || !IsRegularInside(outDir, relative)) {
            it = list.erase(it);
        } else if (now - it.value() >= graceSeconds) {
            if (RemoveInside(outDir, relative))
                summary.removed.append(relative);
            it = list.erase(it);
        } else {
            summary.waiting.append(relative);
            ++it;
        }
    }
    // Written after the deletions, so a run stopped before this point leaves the old list, whose
    // entries for deleted files the next run drops.
    WriteGraceList(outDir, list);
    return summary;
}

GraceSummary PruneUpdateFolder(const QString& outDir, qint64 now, qint64 graceSeconds) {
    QString folder = outDir;
    if (!folder.endsWith(u'/'))
        folder += u'/';
    QFile file(folder + QString::fromLatin1(Manifest::FileName));
    // Without the manifest nothing would count as named and files in use would become due, so this
    // raises an error instead of going on with an empty set.
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QCoreApplication::translate("Grace",
                                                "Cannot read %1: %2 (prune needs the update folder's "
                                                "manifest)")
                        .arg(file.fileName(), file.errorString()));
    const Manifest manifest = Manifest::parse(file.read(ManifestMaxBytes));
    // No earlier manifest is at hand to compare with, so the unnamed list is empty; the files come
    // from the saved list and the sweep for strays.
    return ApplyGrace(folder, NamedPaths(manifest), {}, now, graceSeconds);
}

} // namespace orvane::publish
