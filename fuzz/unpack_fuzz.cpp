// The 7z unpacker on mutated archives. Each input is unpacked into a fresh folder that holds one
// existing subfolder and a symlink pointing out of it; whatever the archive says, nothing may appear
// outside that folder, the link's target stays empty, and no staging folder is left behind.
//
// The header checksums of an input that looks like a 7z archive are recomputed first, so mutations
// reach the header parser and the decoders instead of stopping at the start header's CRC.
#include "update/crc.h"
#include "util/errors.h"
#include "fuzz/fuzz_support.h"
#include "update/unpack.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <cstdio>
#include <cstring>

namespace {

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
    const QString game = scratch + QStringLiteral("game");
    const QString outside = scratch + QStringLiteral("outside");
    QDir(game).removeRecursively();
    QDir(outside).removeRecursively();
    Check(QDir().mkpath(game + QStringLiteral("/system")) && QDir().mkpath(outside));
    Check(QFile::link(outside, game + QStringLiteral("/out")));

    QByteArray archive(reinterpret_cast<const char*>(data), qsizetype(size));
    FixChecksums(archive);
    const QString archivePath = scratch + QStringLiteral("input.7z");
    orvane::fuzz::WriteBytes(archivePath, reinterpret_cast<const std::uint8_t*>(archive.constData()),
                             std::size_t(archive.size()));
    const QStringList before = EverythingUnder(scratch);

    bool unpacked = true;
    try {
        orvane::Unpack7z(archivePath, game);
    } catch (const orvane::Error&) {
        unpacked = false;
    }

    const QStringList after = EverythingUnder(scratch);
    for (const QString& name : after) {
        // the only new names are plain files inside the game folder, never beside it or via the link
        if (before.contains(name))
            continue;
        Check(name.startsWith(game + u'/'), QStringLiteral("outside the folder: ") + name);
        Check(!name.startsWith(game + QStringLiteral("/out/")), QStringLiteral("through the link: ") + name);
        Check(!name.contains(QStringLiteral(".orvane-staging")), QStringLiteral("staging left: ") + name);
        Check(QFileInfo(name).isFile() && !QFileInfo(name).isSymLink(),
              QStringLiteral("not a file: ") + name);
    }
    Check(QFileInfo(game + QStringLiteral("/out")).isSymLink());
    Check(QDir(outside).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));
    // a refused archive changes nothing at all
    if (!unpacked)
        Check(after == before, QStringLiteral("a refused archive changed the folder: ") + after.join(u' '));
    return 0;
}
