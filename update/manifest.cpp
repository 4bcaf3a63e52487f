#include "update/manifest.h"

#include "util/errors.h"
#include "util/ini.h"
#include "util/text.h"

#include <algorithm>

namespace orvane {

void LoadFileLists(int kind, SharedState& state) {
    const IniFile manifest(state.manifestPath());
    const QString files = QStringLiteral("files");
    const qint64 count = manifest.ReadInteger(files, QStringLiteral("fcount"), 0);
    // Entries are read in number order from F1 to F<fcount>. Only numbers whose key exists can yield a
    // value, so walk those instead of every number up to a count that may be huge.
    QList<qint64> numbers;
    for (const QString& key : manifest.KeyNames(files)) {
        bool ok = false;
        const qint64 n = key.mid(1).toLongLong(&ok);
        if (key.startsWith(u'f') && ok && n >= 1 && n <= count && key == QStringLiteral("f%1").arg(n))
            numbers.append(n);
    }
    std::sort(numbers.begin(), numbers.end());
    for (const qint64 n : numbers) {
        const QString value = manifest.ReadString(files, QStringLiteral("F%1").arg(n), QString());
        if (value.isEmpty())
            continue;
        // the list is decided by the value's last character, not by its flag field
        const QChar last = value.back();
        if (kind == int(ListKind::Startup) && last == u'c')
            state.StartupList->append(value);
        else if (kind == int(ListKind::FullCheck) && last == u'n')
            state.FullCheckList->append(value);
    }
}

qint64 EntrySize(const QString& text) {
    qint64 size = 0;
    if (!ParseIniInteger(text, size))
        throw ConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    if (size < 0)
        throw ConvertError(QStringLiteral("'%1' is not a valid size").arg(text));
    return size;
}

} // namespace orvane
