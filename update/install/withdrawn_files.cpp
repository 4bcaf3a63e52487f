#include "update/install/withdrawn_files.h"

#include "update/crypto/crc.h"
#include "update/install/entry_update.h"
#include "util/errors.h"
#include "util/file_ops.h"
#include "util/held_folder.h"
#include "util/paths.h"
#include "util/unique_fd.h"

#include <QFile>
#include <QSet>

#include <cerrno>
#include <memory>

namespace orvane {

namespace {

constexpr std::size_t ChunkSize = 256 << 10;

struct Verdict {
    enum { Absent, Deleted, Kept } what;
    QString why; // when kept
};

Verdict Kept(const QString& why) {
    return {Verdict::Kept, why};
}

// Deletes the file when it is there, is no link, is a regular file and holds the published version.
// Opens every folder on the way without following links, so what is checked is what is deleted.
Verdict DeleteIfUnchanged(const QString& gameDir, const QString& relative, const QString& crc) {
    const QStringList names = relative.split(u'/');
    HeldFolder folder(gameDir);
    for (qsizetype i = 0; i + 1 < names.size(); ++i) {
        if (!folder.enter(names[i]))
            return errno == ENOENT
                       ? Verdict{Verdict::Absent, {}}
                       : Kept(QStringLiteral("its folder %1 is a link or cannot be opened").arg(names[i]));
    }
    const QString& name = names.back();
    const UniqueFd file = folder.openToRead(name);
    if (!file.valid()) {
        if (errno == ENOENT)
            return {Verdict::Absent, {}};
        return Kept(errno == ELOOP ? QStringLiteral("it is a link")
                                   : IoError::fromErrno(relative, errno).message());
    }
    FileStatus info;
    if (!StatusOf(file.get(), info))
        return Kept(IoError::fromErrno(relative, errno).message());
    if (info.kind != NameKind::File)
        return Kept(QStringLiteral("it is not a regular file"));
    const auto buffer = std::make_unique_for_overwrite<char[]>(ChunkSize);
    std::uint32_t running = 0xFFFFFFFFu;
    while (const std::size_t got = ReadSome(file.get(), buffer.get(), ChunkSize, relative))
        running = UpdateCRC32(running, buffer.get(), got);
    if (CrcText(~running) != crc)
        return Kept(QStringLiteral("it was changed since it was published"));
    if (!folder.remove(name))
        return Kept(IoError::fromErrno(relative, errno).message());
    return {Verdict::Deleted, {}};
}

} // namespace

WithdrawnOutcome DeleteWithdrawnFiles(const Manifest& manifest, const QString& gameDir,
                                      const QString& launcherName, const std::atomic<bool>& stop) {
    WithdrawnOutcome outcome;
    QSet<QString> keep; // lower case, "/" separators
    for (const FileEntry& entry : manifest.files)
        keep.insert(QString(entry.path).replace(u'\\', u'/').toLower());
    if (manifest.self)
        keep.insert(manifest.self->name.toLower());
    for (const RemovedEntry& entry : manifest.removed) {
        if (stop.load())
            break;
        const QString relative = QString(entry.path).replace(u'\\', u'/');
        if (!entry.usable() || keep.contains(relative.toLower()) ||
            !ReservedPathProblem(entry.path, launcherName).isEmpty() || IsShippedWithLauncher(entry.path))
            continue;
        // the names as they are on disk, whatever their letter case
        const QString found = FindCaseInsensitive(JoinPath(gameDir, entry.path));
        if (!found.startsWith(gameDir))
            continue;
        Verdict verdict{Verdict::Absent, {}};
        try {
            verdict = DeleteIfUnchanged(gameDir, found.mid(gameDir.size()), entry.crc);
        } catch (const Error& error) {
            verdict = Kept(error.message());
        }
        if (verdict.what == Verdict::Deleted)
            outcome.deleted.append(entry.path);
        else if (verdict.what == Verdict::Kept)
            outcome.kept.append(QStringLiteral("%1: %2").arg(entry.path, verdict.why));
    }
    return outcome;
}

} // namespace orvane
