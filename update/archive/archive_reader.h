#pragma once

#include "util/errors.h"

#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <memory>
#include <optional>

struct archive;

namespace orvane {

// A 7z archive that cannot be read as asked: not a 7z file, damaged headers or data, an item name that
// cannot be read. The message is the reason alone; the caller says which archive it was.
class ArchiveError : public Error {
public:
    using Error::Error;
};

// The content does not decode to what the headers promise, or not to its recorded CRC-32.
ArchiveError DamagedDataError();

enum class ArchiveItemKind { RegularFile, Folder, Link, Other };

// One item's header.
struct ArchiveItemInfo {
    QString name; // as stored, "/" between folders
    ArchiveItemKind kind = ArchiveItemKind::Other;
    std::optional<qint64> size; // as the header states it; none when it states none
    bool encrypted = false;
};

// Why the item cannot be taken as a file, whatever its name ("\"x\" is a link"); empty when it can:
// a regular file that is not encrypted.
QString RegularFileProblem(const ArchiveItemInfo& item);

// Why this launcher refuses the 7z archive at `path` for the way it is packed, naming the filter or
// method ("uses the ARM64 filter, which this launcher cannot read; publish without it"): the ARM64,
// RISC-V, ARM, ARMT, PPC, SPARC, IA64 and byte-swap filters, the Deflate64 method and unknown ones, BCJ
// with PPMd, Delta with anything but LZMA or LZMA2. The archive library misreports these ("Damaged 7-Zip
// archive") or reads some of them only through code its authors call untested; one rule lets the
// publisher promise what launchers read. Empty otherwise, also when the headers cannot be read (the
// library then says why); encryption is left to the library and RegularFileProblem.
QString UnreadablePackingProblem(const QString& path);

// Reads a 7z archive item after item, and the current item's content in chunks. Item names are read
// through the locale's characters, which the program's start makes UTF-8 (SetLocaleWithUtf8Characters).
// An archive that UnreadablePackingProblem refuses raises ArchiveError with that reason when opened.
// Every status of the library other than success raises
// ArchiveError, warnings included: for this format they mean a name that cannot be converted or data
// whose CRC does not match. Used by the one thread that opened it (a pass's, or a publisher's worker).
class ArchiveReader final {
public:
    explicit ArchiveReader(const QString& path);
    ~ArchiveReader();
    Q_DISABLE_COPY_MOVE(ArchiveReader)

    // The next item's header, skipping whatever of the current item's content was not read; none at
    // the end of the archive.
    std::optional<ArchiveItemInfo> next();

    // Up to `capacity` bytes of the current item's content; 0 once it has all been read and checked.
    std::size_t read(char* buffer, std::size_t capacity);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace orvane
