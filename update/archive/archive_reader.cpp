#include "update/archive/archive_reader.h"

#include "update/archive/lzma2_blocks.h"
#include "update/archive/sevenzip_headers.h"
#include "util/file_mapping.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <archive.h>
#include <archive_entry.h>

#include <limits>
#include <optional>
#include <string>
#include <utility>

namespace orvane {

namespace {

// The library's reason, or this when it gives none.
const char* const DamagedData = QT_TRANSLATE_NOOP("ArchiveReader", "damaged or truncated data");

struct ReaderDeleter {
    void operator()(struct archive* reader) const { archive_read_free(reader); }
};

// The library's names of an item in UTF-16 on Windows: it makes the 8-bit ones from the ANSI code page,
// which loses what that page does not hold (a link target's 8-bit name may even be missing). Null when
// the item has none.
#ifdef Q_OS_WIN
std::optional<QString> WideName(const wchar_t* name) {
    return name ? std::optional(QString::fromWCharArray(name)) : std::nullopt;
}
std::optional<QString> PathName(struct archive_entry* entry) {
    return WideName(archive_entry_pathname_w(entry));
}
bool IsLink(struct archive_entry* entry) {
    return archive_entry_hardlink_w(entry) != nullptr || archive_entry_symlink_w(entry) != nullptr;
}
#else
std::optional<QString> PathName(struct archive_entry* entry) {
    const char* name = archive_entry_pathname_utf8(entry);
    return name ? std::optional(QString::fromUtf8(name)) : std::nullopt;
}
bool IsLink(struct archive_entry* entry) {
    return archive_entry_hardlink(entry) != nullptr || archive_entry_symlink(entry) != nullptr;
}
#endif

ArchiveItemKind KindOf(struct archive_entry* entry) {
    if (IsLink(entry))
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

enum class CoderKind { Method, Filter };

// What this launcher reads of a coder, besides whether it knows it.
enum class CoderRule {
    Reads,
    Refuses,
    NotWithPpmd,      // a filter the library applies after any method but PPMd
    OnlyWithLzma,     // a filter the library applies after LZMA and LZMA2 only
    LeftToTheLibrary, // encryption: the library and RegularFileProblem report it
};

struct KnownCoder {
    QByteArrayView id;
    const char* name;
    CoderKind kind;
    CoderRule rule;
};

// The method IDs that 7-Zip writes; 05 to 0B are the newer short IDs of the branch filters.
const KnownCoder KnownCoders[] = {
    {QByteArrayView("\x00", 1), "Copy", CoderKind::Method, CoderRule::Reads},
    {"\x21", "LZMA2", CoderKind::Method, CoderRule::Reads},
    {"\x03\x01\x01", "LZMA", CoderKind::Method, CoderRule::Reads},
    {"\x03\x04\x01", "PPMd", CoderKind::Method, CoderRule::Reads},
    {"\x04\x01\x08", "Deflate", CoderKind::Method, CoderRule::Reads},
    {"\x04\x02\x02", "BZip2", CoderKind::Method, CoderRule::Reads},
    {"\x04\x01\x09", "Deflate64", CoderKind::Method, CoderRule::Refuses},
    {"\x06\xF1\x07\x01", "7zAES", CoderKind::Method, CoderRule::LeftToTheLibrary},
    {"\x03\x03\x01\x03", "BCJ", CoderKind::Filter, CoderRule::NotWithPpmd},
    {"\x03\x03\x01\x1B", "BCJ2", CoderKind::Filter, CoderRule::Reads},
    {"\x03", "Delta", CoderKind::Filter, CoderRule::OnlyWithLzma},
    {"\x03\x03\x02\x05", "PPC", CoderKind::Filter, CoderRule::Refuses},
    {"\x03\x03\x04\x01", "IA64", CoderKind::Filter, CoderRule::Refuses},
    {"\x03\x03\x05\x01", "ARM", CoderKind::Filter, CoderRule::Refuses},
    {"\x03\x03\x07\x01", "ARMT", CoderKind::Filter, CoderRule::Refuses},
    {"\x03\x03\x08\x05", "SPARC", CoderKind::Filter, CoderRule::Refuses},
    {"\x05", "PPC", CoderKind::Filter, CoderRule::Refuses},
    {"\x06", "IA64", CoderKind::Filter, CoderRule::Refuses},
    {"\x07", "ARM", CoderKind::Filter, CoderRule::Refuses},
    {"\x08", "ARMT", CoderKind::Filter, CoderRule::Refuses},
    {"\x09", "SPARC", CoderKind::Filter, CoderRule::Refuses},
    {"\x0A", "ARM64", CoderKind::Filter, CoderRule::Refuses},
    {"\x0B", "RISC-V", CoderKind::Filter, CoderRule::Refuses},
    {"\x02\x03\x02", "Swap2", CoderKind::Filter, CoderRule::Refuses},
    {"\x02\x03\x04", "Swap4", CoderKind::Filter, CoderRule::Refuses},
};

const KnownCoder* FindCoder(const QByteArray& id) {
    for (const KnownCoder& coder : KnownCoders) {
        if (coder.id == id)
            return &coder;
    }
    return nullptr;
}

bool ReadsAfter(const KnownCoder& filter, const KnownCoder& method) {
    const QByteArrayView name(method.name);
    switch (filter.rule) {
    case CoderRule::NotWithPpmd:
        return name != "PPMd";
    case CoderRule::OnlyWithLzma:
        return name == "LZMA" || name == "LZMA2";
    default:
        return true;
    }
}

// `advice`: an English text marked for translation in the context "ArchiveReader"
QString Refusal(const QString& what, const char* advice) {
    return QCoreApplication::translate("ArchiveReader", "uses %1, which this launcher cannot read; %2")
        .arg(what, QCoreApplication::translate("ArchiveReader", advice));
}

QString ChainProblem(const SevenZipCoderChain& chain) {
    QList<const KnownCoder*> coders;
    for (const QByteArray& id : chain) {
        const KnownCoder* coder = FindCoder(id);
        if (coder == nullptr)
            return Refusal(QCoreApplication::translate("ArchiveReader", "an unknown method (ID %1)")
                               .arg(QString::fromLatin1(id.toHex().toUpper())),
                           QT_TRANSLATE_NOOP("ArchiveReader", "publish with LZMA2 instead"));
        const QString name = QString::fromLatin1(coder->name);
        if (coder->rule == CoderRule::Refuses)
            return coder->kind == CoderKind::Filter
                       ? Refusal(QCoreApplication::translate("ArchiveReader", "the %1 filter").arg(name),
                                 QT_TRANSLATE_NOOP("ArchiveReader", "publish without it"))
                       : Refusal(QCoreApplication::translate("ArchiveReader", "the %1 method").arg(name),
                                 QT_TRANSLATE_NOOP("ArchiveReader", "publish with LZMA2 instead"));
        coders.append(coder);
    }
    for (const KnownCoder* filter : coders) {
        for (const KnownCoder* method : coders) {
            if (filter->kind == CoderKind::Filter && method->kind == CoderKind::Method &&
                !ReadsAfter(*filter, *method))
                return Refusal(QCoreApplication::translate("ArchiveReader", "the %1 filter with %2")
                                   .arg(QString::fromLatin1(filter->name), QString::fromLatin1(method->name)),
                               QT_TRANSLATE_NOOP("ArchiveReader", "publish without it"));
        }
    }
    return {};
}

// Whether the LZMA2 stream that holds the archive's content, if one does, ends with its end mark as its
// last byte after chunks that add up to its size. The archive library stops once it has the bytes the
// headers promise and never reads the mark, where 7-Zip calls a damaged one a data error.
bool Lzma2StreamEndsWell(const QString& path) {
    qint64 size = 0;
    const UniqueFd fd = OpenRegularFile(path, size);
    std::optional<SevenZipSingleStream> stream;
    {
        QFile file;
        if (!file.open(fd.get(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
            return true;
        stream = ReadSevenZipLzma2Stream(file);
    }
    if (!stream)
        return true; // another layout: the library is all we have
    if (stream->packedSize == 0 || stream->unpackedSize > quint64(std::numeric_limits<qint64>::max()))
        return false;
    const FileMapping mapping(fd.get(), size, FileMapping::Access::Read, path);
    const QByteArrayView packed(mapping.data() + stream->offset, qsizetype(stream->packedSize));
    // an empty file, as 7-Zip packs it: the end mark alone
    if (stream->unpackedSize == 0)
        return packed == QByteArrayView("\0", 1);
    return SplitLzma2Blocks(packed, qint64(stream->unpackedSize), std::numeric_limits<qint64>::max())
        .has_value();
}

} // namespace

QString UnreadablePackingProblem(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    for (const SevenZipCoderChain& chain : ReadSevenZipCoderChains(file)) {
        if (QString problem = ChainProblem(chain); !problem.isEmpty())
            return problem;
    }
    return {};
}

ArchiveError DamagedDataError() {
    return ArchiveError(QCoreApplication::translate("ArchiveReader", DamagedData));
}

QString RegularFileProblem(const ArchiveItemInfo& item) {
    switch (item.kind) {
    case ArchiveItemKind::RegularFile:
        return item.encrypted
                   ? QCoreApplication::translate("ArchiveReader", "\"%1\" is encrypted").arg(item.name)
                   : QString();
    case ArchiveItemKind::Folder:
        return QCoreApplication::translate("ArchiveReader", "\"%1\" is a folder").arg(item.name);
    case ArchiveItemKind::Link:
        return QCoreApplication::translate("ArchiveReader", "\"%1\" is a link").arg(item.name);
    case ArchiveItemKind::Other:
        break;
    }
    return QCoreApplication::translate("ArchiveReader", "\"%1\" is not a plain file").arg(item.name);
}

struct ArchiveReader::State {
    std::unique_ptr<struct archive, ReaderDeleter> reader{archive_read_new()};
    QString path;
    bool streamEndChecked = false;

    // The one rule for the library's answers: anything but ARCHIVE_OK is a failure.
    void check(int status, const char* fallback) const {
        if (status != ARCHIVE_OK)
            fail(fallback);
    }
    // `fallback`: an English text marked for translation in the context "ArchiveReader"
    [[noreturn]] void fail(const char* fallback) const {
        // no text for some failures, a truncated archive among them
        const char* reason = archive_error_string(reader.get());
        throw ArchiveError(reason != nullptr ? QString::fromUtf8(reason)
                                             : QCoreApplication::translate("ArchiveReader", fallback));
    }
};

ArchiveReader::ArchiveReader(const QString& path) : state_(std::make_unique<State>()) {
    state_->path = path;
    if (!state_->reader)
        throw ArchiveError(QCoreApplication::translate("ArchiveReader", "out of memory"));
    if (const QString problem = UnreadablePackingProblem(path); !problem.isEmpty())
        throw ArchiveError(problem);
    state_->check(archive_read_support_format_7zip(state_->reader.get()),
                  QT_TRANSLATE_NOOP("ArchiveReader", "7z is not supported"));
#ifdef Q_OS_WIN
    // the name in UTF-16: an 8-bit name is taken in the ANSI code page, which may not hold the folder's
    // or the file's characters
    const std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    const int opened = archive_read_open_filename_w(state_->reader.get(), name.c_str(), 64 * 1024);
#else
    const int opened =
        archive_read_open_filename(state_->reader.get(), QFile::encodeName(path).constData(), 64 * 1024);
#endif
    state_->check(opened, QT_TRANSLATE_NOOP("ArchiveReader", "not a 7z archive"));
}

ArchiveReader::~ArchiveReader() = default;

std::optional<ArchiveItemInfo> ArchiveReader::next() {
    struct archive_entry* entry = nullptr;
    const int status = archive_read_next_header(state_->reader.get(), &entry);
    if (status == ARCHIVE_EOF)
        return std::nullopt;
    state_->check(status, QT_TRANSLATE_NOOP("ArchiveReader", "damaged or truncated archive"));
    std::optional<QString> name = PathName(entry);
    if (!name)
        throw ArchiveError(QCoreApplication::translate("ArchiveReader", "an item's name cannot be read"));
    ArchiveItemInfo item;
    item.name = std::move(*name);
    item.kind = KindOf(entry);
    if (archive_entry_size_is_set(entry))
        item.size = archive_entry_size(entry);
    item.encrypted = archive_entry_is_encrypted(entry) != 0;
    return item;
}

std::size_t ArchiveReader::read(char* buffer, std::size_t capacity) {
    const la_ssize_t got = archive_read_data(state_->reader.get(), buffer, capacity);
    // the library's own words here ("Decompression failed(9)", "7-Zip bad CRC: ...") tell a player
    // nothing more, and our block decoder says the same of the same faults
    if (got < 0)
        throw DamagedDataError();
    // once, at the end of the first item read through: the stream's end is the archive's, not an item's
    if (got == 0 && !state_->streamEndChecked) {
        state_->streamEndChecked = true;
        if (!Lzma2StreamEndsWell(state_->path))
            throw DamagedDataError();
    }
    return std::size_t(got);
}

} // namespace orvane
