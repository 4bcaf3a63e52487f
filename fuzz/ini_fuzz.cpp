// The INI layer on arbitrary files: read everything, write one key, read back. The written key holds
// its value, every other key reads as before, and nothing crashes.
#include "fuzz/fuzz_support.h"
#include "util/errors.h"
#include "util/ini.h"

#include <QHash>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using orvane::IniFile;
    const QString path = orvane::fuzz::ScratchDir() + QStringLiteral("fuzz.ini");
    orvane::fuzz::WriteBytes(path, data, size);
    const QString section = QStringLiteral("Video"), key = QStringLiteral("ColorBits");

    const IniFile before(path);
    QHash<QString, QString> values; // every key that [Video] and [Game] hold before the write
    for (const QString& s : {section, QStringLiteral("Game")}) {
        for (const QString& k : before.KeyNames(s))
            values.insert(s + u'/' + k, before.ReadString(s, k, QString()));
    }
    IniFile ini(path);
    try {
        ini.WriteString(section, key, QStringLiteral("16"));
    } catch (const orvane::Error&) {
        std::abort(); // a writable scratch file never refuses a plain value
    }
    const IniFile after(path);
    if (after.ReadString(section, key, QString()) != QStringLiteral("16"))
        std::abort();
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const qsizetype slash = it.key().indexOf(u'/');
        const QString s = it.key().left(slash), k = it.key().mid(slash + 1);
        if (s == section && k == key.toCaseFolded())
            continue;
        if (after.ReadString(s, k, QStringLiteral("<missing>")) != it.value())
            std::abort();
    }
    return 0;
}
