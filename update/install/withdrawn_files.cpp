#include "update/install/withdrawn_files.h"

#include "update/crypto/crc.h"
#include "update/install/entry_update.h"
#include "util/errors.h"
#include "util/paths.h"
#include "util/unique_fd.h"

#include <QFile>
#include <QSet>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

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
    UniqueFd folder(::open(QFile::encodeName(gameDir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid())
        throw IoError::fromErrno(gameDir, errno);
    for (qsizetype i = 0; i + 1 < names.size(); ++i) {
        const int next = ::openat(folder.get(), QFile::encodeName(names[i]).constData(),
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0)
            return errno == ENOENT
                       ? Verdict{Verdict::Absent, {}}
                       : Kept(QStringLiteral("its folder %1 is a link or cannot be opened").arg(names[i]));
        folder.reset(next);
    }
    const QByteArray name = QFile::encodeName(names.back());
    const UniqueFd file(
        ::openat(folder.get(), name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.valid()) {
        if (errno == ENOENT)
            return {Verdict::Absent, {}};
        return Kept(errno == ELOOP ? QStringLiteral("it is a link")
                                   : IoError::fromErrno(relative, errno).message());
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0)
        return Kept(IoError::fromErrno(relative, errno).message());
    if (!S_ISREG(info.st_mode))
        return Kept(QStringLiteral("it is not a regular file"));
    const auto buffer = std::make_unique_for_overwrite<char[]>(ChunkSize);
    std::uint32_t running = 0xFFFFFFFFu;
    while (const std::size_t got = ReadSome(file.get(), buffer.get(), ChunkSize, relative))
        running = UpdateCRC32(running, buffer.get(), got);
    if (CrcText(~running) != crc)
        return Kept(QStringLiteral("it was changed since it was published"));
    if (::unlinkat(folder.get(), name.constData(), 0) != 0)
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
