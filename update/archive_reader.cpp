/*
 * Walks a 7z archive through libarchive and turns the library's failures into ArchiveError. The
 * constructor opens the file, next() moves to an item's header, and read() hands out that item's
 * content until it returns 0. They share the one library handle in State, so a further next()
 * gives up whatever was left unread of the current item.
 */
#include "update/archive_reader.h"

#include <QFile>

#include <archive.h>
#include <archive_entry.h>

namespace orvane {

namespace {

struct ReaderDeleter {
    // Also closes the archive if it is still open, so no separate close is needed.
    void operator()(struct archive* reader) const { archive_read_free(reader); }
};

ArchiveItemKind KindOf(struct archive_entry* entry) {
    // A hard link can carry the file type of a regular file, so link targets are looked at before
    // the type.
    if (archive_entry_hardlink(entry) != nullptr || archive_entry_symlink(entry) != nullptr)
        return ArchiveItemKind::Link;
    switch (archive_entry_filetype(entry)) {
    case AE_IFREG:
        return ArchiveItemKind::RegularFile;
    case AE_IFDIR:
        return ArchiveItemKind::Folder;
    case AE_IFLNK:
        return ArchiveItemKind::Link;
    default:
        return ArchiveItemKind::Other;
    }
}

} // namespace

QString RegularFileProblem(const ArchiveItemInfo& item) {
    switch (item.kind) {
    case ArchiveItemKind::RegularFile:
        return item.encrypted ? QStringLiteral("\"%1\" is encrypted").arg(item.name) : QString();
    case ArchiveItemKind::Folder:
        return QStringLiteral("\"%1\" is a folder").arg(item.name);
    case ArchiveItemKind::Link:
        return QStringLiteral("\"%1\" is a link").arg(item.name);
    // Leaves the switch for the final return, which refuses devices, pipes and the like.
    case ArchiveItemKind::Other:
        break;
    }
    return QStringLiteral("\"%1\" is not a plain file").arg(item.name);
}

struct ArchiveReader::State {
    std::unique_ptr<struct archive, ReaderDeleter> reader{archive_read_new()};

    // The one rule for the library's answers: anything but ARCHIVE_OK is a failure.
    void check(int status, const char* fallback) const {
        // ARCHIVE_WARN fails here too, although the library could carry on after it.
        if (status != ARCHIVE_OK)
            fail(fallback);
    }
    [[noreturn]] void fail(const char* fallback) const {
        // no text for some failures, a truncated archive among them
        const char* reason = archive_error_string(reader.get());
        throw ArchiveError(reason != nullptr ? QString::fromUtf8(reason) : QString::fromUtf8(fallback));
    }
};

ArchiveReader::ArchiveReader(const QString& path) : state_(std::make_unique<State>()) {
    if (!state_->reader)
        throw ArchiveError(QStringLiteral("out of memory"));
    // Formats must be registered before the open; with just this one, a zip or tar is refused.
    state_->check(archive_read_support_format_7zip(state_->reader.get()), "7z is not supported");
    state_->check(
        archive_read_open_filename(state_->reader.get(), QFile::encodeName(path).constData(), 64 * 1024),
        "not a 7z archive");
}

ArchiveReader::~ArchiveReader() = default;

std::optional<ArchiveItemInfo> ArchiveReader::next() {
    struct archive_entry* entry = nullptr;
    const int status = archive_read_next_header(state_->reader.get(), &entry);
    // The normal end of the archive is not ARCHIVE_OK either, so it must be caught before check()
    // would throw.
    if (status == ARCHIVE_EOF)
        return std::nullopt;
    state_->check(status, "damaged or truncated archive");
    const char* name = archive_entry_pathname_utf8(entry);
    if (name == nullptr)
        throw ArchiveError(QStringLiteral("an item's name cannot be read"));
    ArchiveItemInfo item;
    item.name = QString::fromUtf8(name);
    item.kind = KindOf(entry);
    // Without a recorded size the field stays empty, which keeps "unknown" apart from a file of 0
    // bytes.
    if (archive_entry_size_is_set(entry))
        item.size = archive_entry_size(entry);
    item.encrypted = archive_entry_is_encrypted(entry) != 0;
    return item;
}

std::size_t ArchiveReader::read(char* buffer, std::size_t capacity) {
    const la_ssize_t got = archive_read_data(state_->reader.get(), buffer, capacity);
    // Tested before the cast: ARCHIVE_FATAL, -30, would otherwise become a huge unsigned count.
    if (got < 0)
        state_->fail("damaged or truncated data");
    return std::size_t(got);
}

} // namespace orvane
