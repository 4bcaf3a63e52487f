// The manifest parser on arbitrary bytes: it never raises, a usable entry (removed ones included) never
// leaves the game folder, and what the writer makes of the parsed entries reads back the same.
#include "fuzz/fuzz_support.h"
#include "update/manifest/manifest.h"
#include "update/manifest/object_path.h"
#include "util/paths.h"

#include <QDir>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const orvane::Manifest manifest = orvane::Manifest::parse(bytes);
    const QString root = QStringLiteral("/game/");
    for (const orvane::FileEntry& entry : manifest.files) {
        if (entry.value.isEmpty())
            std::abort(); // empty values are skipped, never entries
        if (!entry.usable())
            continue;
        if (entry.size < 0 || entry.path.isEmpty())
            std::abort();
        const QString local = QDir::cleanPath(orvane::JoinPath(root, entry.path));
        if (!local.startsWith(root) || local.split(u'/').contains(QStringLiteral("..")))
            std::abort();
    }
    for (const orvane::RemovedEntry& entry : manifest.removed) {
        if (!entry.usable())
            continue;
        const QString local = QDir::cleanPath(orvane::JoinPath(root, entry.path));
        if (entry.path.isEmpty() || !local.startsWith(root) ||
            local.split(u'/').contains(QStringLiteral("..")))
            std::abort();
    }
    // an archive's object never leaves the update folder, nor names a query, a scheme or an escape
    for (const orvane::FileEntry& entry : manifest.files) {
        const QString source = orvane::ArchiveSourcePath(manifest.release, entry);
        if (!orvane::FromObjects(manifest.release, entry.hashes))
            continue;
        if (source.startsWith(u'/') || source.contains(u'\\') || source.contains(u':') ||
            source.contains(u'%') || source.contains(u'?') || source.contains(u'#') ||
            source.split(u'/').contains(QStringLiteral("..")) ||
            !source.startsWith(*manifest.release.objects) || !source.endsWith(QStringLiteral(".7z")))
            std::abort();
    }
    // the INI layer trims a value's ends (space, TAB, VT, FF, CR and ^Z), so a path with such a blank at
    // its start, or a removed entry's last field (its CRC) with one at its end, reads back without it
    const auto iniBlank = [](QChar c) {
        return c == u' ' || c == u'\t' || c == u'\v' || c == u'\f' || c == u'\r' || c == QChar(0x1A);
    };
    orvane::Manifest usable;
    for (const orvane::FileEntry& entry : manifest.files) {
        if (entry.usable() && !entry.path.isEmpty() && !iniBlank(entry.path.front()))
            usable.files.push_back(entry);
    }
    for (const orvane::RemovedEntry& entry : manifest.removed) {
        if (entry.usable() && !iniBlank(entry.path.front()) &&
            (entry.crc.isEmpty() || !iniBlank(entry.crc.back())))
            usable.removed.push_back(entry);
    }
    const orvane::Manifest again = orvane::Manifest::parse(usable.text());
    if (again.files.size() != usable.files.size())
        std::abort();
    for (std::size_t i = 0; i < usable.files.size(); ++i) {
        if (again.files[i].path != usable.files[i].path || again.files[i].crc != usable.files[i].crc ||
            again.files[i].size != usable.files[i].size || again.files[i].list != usable.files[i].list)
            std::abort();
    }
    if (again.removed.size() != usable.removed.size())
        std::abort();
    for (std::size_t i = 0; i < usable.removed.size(); ++i) {
        if (again.removed[i].path != usable.removed[i].path || again.removed[i].crc != usable.removed[i].crc)
            std::abort();
    }
    return 0;
}
