// The single-item unpacker and the archive reader under it, on mutated archives. Each input is
// unpacked to a new file in an empty folder, under the name of its first item when that has no folder
// part (so the writing path is reached, not only the refusals). Whatever the archive says: a refused
// archive leaves the folder empty; an accepted one leaves exactly the destination, a regular file whose
// size and CRC-32 are the ones returned and at most the bound.
//
// The header checksums of an input that looks like a 7z archive are recomputed first, so mutations
// reach the header parser and the decoders instead of stopping at the start header's CRC.
#include "fuzz/fuzz_support.h"
#include "update/archive/archive_reader.h"
#include "update/archive/unpack.h"
#include "update/crypto/crc.h"
#include "util/errors.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstring>

namespace {

// Far beyond the seeds, far below what would make a run slow.
constexpr qint64 MaxBytes = 4 << 20;

void Check(bool condition, const QString& what = {}) {
    if (!condition) {
        std::fprintf(stderr, "check failed: %s\n", qPrintable(what));
        std::abort();
    }
}

std::uint32_t Crc(const char* data, std::size_t size) {
    return ~orvane::UpdateCRC32(0xFFFFFFFFu, data, size);
}

void PutLE32(char* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = char((value >> (8 * i)) & 0xFF);
}

std::uint64_t GetLE64(const char* at) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | std::uint8_t(at[i]);
    return value;
}

void FixChecksums(QByteArray& archive) {
    static const char signature[] = {'7', 'z', char(0xBC), char(0xAF), 0x27, 0x1C};
    if (archive.size() < 32 || std::memcmp(archive.constData(), signature, sizeof signature) != 0)
        return;
    char* bytes = archive.data();
    const std::uint64_t offset = GetLE64(bytes + 12);
    const std::uint64_t size = GetLE64(bytes + 20);
    const std::uint64_t room = std::uint64_t(archive.size() - 32);
    if (offset <= room && size <= room - offset)
        PutLE32(bytes + 28, Crc(bytes + 32 + offset, std::size_t(size)));
    PutLE32(bytes + 8, Crc(bytes + 12, 20));
}

// The first item's name when it could be an entry's file name; a fixed one otherwise.
QString ItemNameToAskFor(const QString& archivePath) {
    const QString fallback = QStringLiteral("game.dat");
    try {
        orvane::ArchiveReader reader(archivePath);
        const std::optional<orvane::ArchiveItemInfo> first = reader.next();
        if (!first || first->name.isEmpty() || first->name.contains(u'/') || first->name.contains(u'\\'))
            return fallback;
        return first->name;
    } catch (const orvane::Error&) {
        return fallback;
    }
}

QStringList EverythingUnder(const QString& folder) {
    QStringList names;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        names << it.next();
    names.sort();
    return names;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString scratch = orvane::fuzz::ScratchDir();
    const QString target = scratch + QStringLiteral("target");
    QDir(target).removeRecursively();
    Check(QDir().mkpath(target));

    QByteArray archive(reinterpret_cast<const char*>(data), qsizetype(size));
    FixChecksums(archive);
    const QString archivePath = scratch + QStringLiteral("input.7z");
    orvane::fuzz::WriteBytes(archivePath, reinterpret_cast<const std::uint8_t*>(archive.constData()),
                             std::size_t(archive.size()));

    const QString destination = target + QStringLiteral("/file");
    orvane::UnpackedFile written;
    bool unpacked = true;
    try {
        written = orvane::UnpackSingleItem(archivePath, ItemNameToAskFor(archivePath), MaxBytes, destination);
    } catch (const orvane::Error&) {
        unpacked = false;
    }

    const QStringList left = EverythingUnder(target);
    if (!unpacked) {
        Check(left.isEmpty(), QStringLiteral("a refused archive left: ") + left.join(u' '));
        return 0;
    }
    Check(left == QStringList{destination}, QStringLiteral("left: ") + left.join(u' '));
    const QFileInfo info(destination);
    Check(info.isFile() && !info.isSymLink(), QStringLiteral("not a regular file"));
    Check(info.size() == written.size && written.size <= MaxBytes, QStringLiteral("size differs"));
    QFile file(destination);
    Check(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    Check(Crc(content.constData(), std::size_t(content.size())) == written.crc,
          QStringLiteral("crc differs"));
    return 0;
}
