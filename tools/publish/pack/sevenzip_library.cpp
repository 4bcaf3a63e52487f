/*
 * Packs one file into a 7z archive through libarchive, writing to a part file named after the
 * destination. The item's name, size and time are declared first, then the content flows in chunks
 * from ReadInChunks into the writer. Once the archive is closed, FinishPackingPart receives the
 * part file, its guard and the destination name. A writer call that fails raises Error, with
 * libarchive's own text where it has one.
 */
#include "tools/publish/pack/sevenzip_library.h"

#include "tools/publish/pack/sevenzip.h"

#include "tools/publish/pack/packing_files.h"

#include "util/errors.h"
#include "util/temp_file.h"
#include "util/unique_fd.h"

#include <QCoreApplication>
#include <QFile>

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::publish {

namespace {

struct ArchiveWriteDeleter {
    void operator()(archive* a) const { archive_write_free(a); }
};
struct EntryDeleter {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};
using WriteHandle = std::unique_ptr<archive, ArchiveWriteDeleter>;
using EntryHandle = std::unique_ptr<archive_entry, EntryDeleter>;

// archive_error_string gives null when the handle has recorded no message, so each caller names
// the step that failed.
QString LibError(archive* a, const QString& fallback) {
    const char* text = archive_error_string(a);
    return text != nullptr ? QString::fromLocal8Bit(text) : fallback;
}

} // namespace

std::uint32_t PackSingleFileWithLibrary(const QString& source, const QString& itemName,
                                        const QString& destination, int level,
                                        const std::function<void(std::int64_t)>& onBytes) {
    struct stat info {};
    // `info` is used twice: its size and modification time go into the item's header, and the size
    // is checked again after the reading.
    const UniqueFd in = OpenPackingSource(source, info);
    const QString tempName = destination + QStringLiteral(".part");
    const QByteArray tempPath = QFile::encodeName(tempName);
    UniqueFd out = CreatePackingPart(tempName);
    TempFileGuard guard(tempPath);

    // Declared after `out`, so it is destroyed first when an exception leaves: archive_write_free
    // may still close the archive and write to the descriptor, which has to be open then.
    WriteHandle writer(archive_write_new());
    if (!writer)
        throw Error(QCoreApplication::translate("SevenZip", "Out of memory"));
    const QByteArray levelText = QByteArray::number(level);
    // The options belong to the 7z format, so the format is set first and the output opened last.
    // The chain stops at the first failure, so the message is that of the failed call.
    if (archive_write_set_format_7zip(writer.get()) != ARCHIVE_OK ||
        archive_write_set_format_option(writer.get(), "7zip", "compression", "lzma2") != ARCHIVE_OK ||
        archive_write_set_format_option(writer.get(), "7zip", "compression-level", levelText.constData()) !=
            ARCHIVE_OK ||
        archive_write_open_fd(writer.get(), out.get()) != ARCHIVE_OK)
        throw Error(QStringLiteral("%1: %2").arg(
            destination,
            LibError(writer.get(), QCoreApplication::translate("SevenZip", "cannot start a 7z archive"))));

    EntryHandle entry(archive_entry_new());
    archive_entry_update_pathname_utf8(entry.get(), itemName.toUtf8().constData());
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    // Fixed, so the source's own permissions do not reach the archive.
    archive_entry_set_perm(entry.get(), 0644);
    archive_entry_set_size(entry.get(), info.st_size);
    archive_entry_set_mtime(entry.get(), info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
    if (archive_write_header(writer.get(), entry.get()) != ARCHIVE_OK)
        throw Error(QStringLiteral("%1: %2").arg(
            destination,
            LibError(writer.get(), QCoreApplication::translate("SevenZip", "cannot add an item"))));

    // A count short of the chunk is a failure too, not only a negative result. `onBytes` hears of
    // a chunk after the writer took it.
    const ReadOutcome read = ReadInChunks(in.get(), source, [&](const char* data, std::size_t size) {
        if (archive_write_data(writer.get(), data, size) != la_ssize_t(size))
            throw Error(QStringLiteral("%1: %2").arg(
                destination,
                LibError(writer.get(), QCoreApplication::translate("SevenZip", "write failed"))));
        if (onBytes)
            onBytes(std::int64_t(size));
    });
    // the size went into the header first; a file that changed meanwhile would give a wrong archive
    if (read.size != info.st_size)
        throw Error(QCoreApplication::translate("SevenZip", "%1 changed while it was packed").arg(source));
    // libarchive writes the 7z end header while closing, so the archive is complete only after
    // this succeeds, and the part file must not be finished earlier.
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        throw Error(QStringLiteral("%1: %2").arg(
            destination,
            LibError(writer.get(), QCoreApplication::translate("SevenZip", "cannot finish the archive"))));
    FinishPackingPart(out, guard, tempName, destination);
    return read.crc;
}

} // namespace orvane::publish
