/*
 * Makes 7z archives for tests in three ways: from a list of items through libarchive, from named
 * files with the 7zz command and chosen method switches, and through a Python script that takes a
 * declared size apart from an amount. Each way reports failure by throwing std::runtime_error.
 */
#include "tests/support/archives.h"

#include "tests/support/child_process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace orvane::test {

namespace {
// Frees the writer on an exception as well. The status is dropped here, which is why WriteArchive
// closes the archive explicitly and checks that.
struct WriterDeleter {
    void operator()(struct archive* writer) const { archive_write_free(writer); }
};
struct EntryDeleter {
    void operator()(struct archive_entry* entry) const { archive_entry_free(entry); }
};
void Check(struct archive* writer, int status) {
    // libarchive's codes are negative: a warning is -20, failed -25 and fatal -30, so warnings
    // pass and the last two throw. The text belongs to the writer and may be null, so it is copied
    // before unwinding frees the writer.
    if (status < ARCHIVE_WARN) {
        const char* reason = archive_error_string(writer);
        throw std::runtime_error(std::string("archive writer: ") + (reason ? reason : "failed"));
    }
}
} // namespace

void WriteArchive(const QString& archivePath, const QList<ArchiveItem>& items) {
    std::unique_ptr<struct archive, WriterDeleter> writer(archive_write_new());
    Check(writer.get(), archive_write_set_format_7zip(writer.get()));
#ifdef Q_OS_WIN
    // the name in UTF-16: an 8-bit name would be taken in the ANSI code page
    const std::wstring name = QDir::toNativeSeparators(archivePath).toStdWString();
    Check(writer.get(), archive_write_open_filename_w(writer.get(), name.c_str()));
#else
    Check(writer.get(),
          archive_write_open_filename(writer.get(), QFile::encodeName(archivePath).constData()));
#endif
    for (const ArchiveItem& item : items) {
        std::unique_ptr<struct archive_entry, EntryDeleter> entry(archive_entry_new());
#ifdef Q_OS_WIN
        // the writer takes the UTF-16 names of the archive from the wide form; from UTF-8 it goes through
        // the ANSI code page, which may not hold the name's characters
        archive_entry_copy_pathname_w(entry.get(), item.name.toStdWString().c_str());
#else
        const QByteArray name = item.name.toUtf8();
        archive_entry_set_pathname_utf8(entry.get(), name.constData());
#endif
        // A folder entry is finished first, so a symlink target or content on the same item is
        // ignored.
        if (item.folder) {
            archive_entry_set_filetype(entry.get(), AE_IFDIR);
            archive_entry_set_perm(entry.get(), 0755);
            Check(writer.get(), archive_write_header(writer.get(), entry.get()));
            continue;
        }
        if (!item.symlinkTarget.isEmpty()) {
            archive_entry_set_filetype(entry.get(), AE_IFLNK);
            archive_entry_set_symlink(entry.get(), item.symlinkTarget.toUtf8().constData());
            archive_entry_set_perm(entry.get(), 0777);
            Check(writer.get(), archive_write_header(writer.get(), entry.get()));
            continue;
        }
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), 0644);
        // The size has to be set before the header goes out, as the writer takes no more data than
        // that.
        archive_entry_set_size(entry.get(), item.content.size());
        Check(writer.get(), archive_write_header(writer.get(), entry.get()));
        // An error is returned as a negative count, so one comparison covers both failure and a
        // short write; empty content gives 0 on both sides.
        if (archive_write_data(writer.get(), item.content.constData(), size_t(item.content.size())) !=
            item.content.size())
            throw std::runtime_error("archive writer: short write");
    }
    // The 7z header is written at close, so a failure there shows only in this status.
    Check(writer.get(), archive_write_close(writer.get()));
}

void Make7zWithCommand(const QString& archivePath, const QString& folder, const QStringList& files,
                       const QStringList& methodSwitches) {
    // The command a adds to an archive already at the path instead of replacing it.
    QStringList arguments{QStringLiteral("a"), QStringLiteral("-t7z"), QStringLiteral("-bso0"),
                          QStringLiteral("-bsp0")};
    arguments += methodSwitches;
    arguments += archivePath;
    arguments += files;
    if (RunCommand(QStringLiteral("7zz"), arguments, folder) != 0)
        throw std::runtime_error("7zz failed on " + archivePath.toStdString());
}

void WriteLyingArchive(const QString& archivePath, const QString& itemName, qint64 declaredSize,
                       bool lzmaZeros, qint64 zeros) {
    WriteLyingArchive(archivePath, itemName, declaredSize,
                      lzmaZeros ? QStringLiteral("lzma-zeros") : QStringLiteral("copy"), zeros);
}

// A string literal as fourth argument would pick the bool overload, since a pointer converts to
// bool in preference to building a QString; pass a QString.
void WriteLyingArchive(const QString& archivePath, const QString& itemName, qint64 declaredSize,
                       const QString& kind, qint64 amount) {
    const QStringList arguments{QStringLiteral(ORVANE_TESTS_DIR "/support/lying_7z.py"),
                                archivePath,
                                itemName,
                                QString::number(declaredSize),
                                kind,
                                QString::number(amount)};
    if (RunCommand(QStringLiteral("python3"), arguments, QFileInfo(archivePath).absolutePath()) != 0)
        throw std::runtime_error("lying_7z.py failed on " + archivePath.toStdString());
}

} // namespace orvane::test
