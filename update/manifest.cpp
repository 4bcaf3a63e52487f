#include "update/manifest.h"

#include "util/ini.h"
#include "util/paths.h"
#include "util/text.h"

#include <algorithm>

namespace orvane {

namespace {

const QString FilesSection = QStringLiteral("files");
const QString SelfSection = QStringLiteral("self");
const QString MiscSection = QStringLiteral("misc");
const QString RemovedSection = QStringLiteral("removed");

// Field indices after SplitFields(value, "|"), which returns the fields last first.
namespace FileField {
// index 0 holds the flag, which is never read: the value's last character decides the list
constexpr qsizetype Size = 1, Crc = 2, Path = 3;
} // namespace FileField
namespace SelfField {
constexpr qsizetype Size = 0, Crc = 1, Name = 2;
}
namespace RemovedField {
constexpr qsizetype Crc = 0, Path = 1;
}

QString SizeProblem(const QString& text) {
    return QStringLiteral("'%1' is not a valid size").arg(text);
}

FileEntry ParseFileEntry(qint64 number, const QString& value) {
    FileEntry entry;
    entry.number = number;
    entry.value = value;
    // the list is decided by the value's last character, not by its flag field
    const QChar last = value.back();
    entry.list = last == u'c' ? EntryList::Startup : last == u'n' ? EntryList::FullCheck : EntryList::Neither;
    const QStringList fields = SplitFields(value, QStringLiteral("|"));
    entry.fieldCount = fields.size();
    if (fields.size() <= FileField::Path) {
        entry.problem = QStringLiteral("too few fields in '%1'").arg(value);
        return entry;
    }
    entry.path = fields[FileField::Path];
    entry.crc = fields[FileField::Crc];
    const std::optional<qint64> size = ParseEntrySize(fields[FileField::Size]);
    const QString fileName = FileNamePart(entry.path);
    if (!IsUsableManifestPath(entry.path))
        entry.problem =
            QStringLiteral("the path '%1' is absolute or leads out of the game folder").arg(entry.path);
    else if (fileName.isEmpty() || fileName == u"." || fileName == u"..")
        entry.problem = QStringLiteral("the path '%1' names a folder, not a file").arg(entry.path);
    else if (!size)
        entry.problem = SizeProblem(fields[FileField::Size]);
    else
        entry.size = *size;
    return entry;
}

SelfEntry ParseSelfEntry(const QString& value) {
    SelfEntry entry;
    entry.value = value;
    const QStringList fields = SplitFields(value, QStringLiteral("|"));
    entry.fieldCount = fields.size();
    if (fields.size() <= SelfField::Name) {
        entry.problem = QStringLiteral("too few fields in '%1'").arg(value);
        return entry;
    }
    entry.name = fields[SelfField::Name];
    entry.crc = fields[SelfField::Crc];
    const std::optional<qint64> size = ParseEntrySize(fields[SelfField::Size]);
    if (!IsPlainFileName(entry.name))
        entry.problem = QStringLiteral("'%1' is not a plain file name").arg(entry.name);
    else if (!size)
        entry.problem = SizeProblem(fields[SelfField::Size]);
    else
        entry.size = *size;
    return entry;
}

RemovedEntry ParseRemovedEntry(qint64 number, const QString& value) {
    RemovedEntry entry;
    entry.number = number;
    entry.value = value;
    const QStringList fields = SplitFields(value, QStringLiteral("|"));
    if (fields.size() != 2) {
        entry.problem = QStringLiteral("'%1' is not path|crc").arg(value);
        return entry;
    }
    entry.path = fields[RemovedField::Path];
    entry.crc = fields[RemovedField::Crc];
    const QString fileName = FileNamePart(entry.path);
    if (!IsUsableManifestPath(entry.path))
        entry.problem =
            QStringLiteral("the path '%1' is absolute or leads out of the game folder").arg(entry.path);
    else if (fileName.isEmpty() || fileName == u"." || fileName == u"..")
        entry.problem = QStringLiteral("the path '%1' names a folder, not a file").arg(entry.path);
    return entry;
}

// The numbers n of the keys <letter><n> in a section, in order: only keys that exist can yield a
// value, so these are walked instead of every number up to a count that may be huge.
QList<qint64> NumberedKeys(const IniFile& ini, const QString& section, QChar letter) {
    QList<qint64> numbers;
    for (const QString& key : ini.KeyNames(section)) {
        bool ok = false;
        const qint64 n = key.mid(1).toLongLong(&ok);
        if (key.startsWith(letter) && ok && n >= 1 && key == letter + QString::number(n))
            numbers.append(n);
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

QChar FlagOf(EntryList list) {
    switch (list) {
    case EntryList::Startup:
        return u'c';
    case EntryList::FullCheck:
        return u'n';
    case EntryList::Neither:
        break;
    }
    return u'x';
}

} // namespace

QString FileEntry::archivePath() const {
    return QString(path).replace(u'\\', u'/') + QStringLiteral(".7z");
}

QString FileEntry::fileName() const {
    return FileNamePart(path);
}

std::optional<qint64> ParseEntrySize(const QString& text) {
    qint64 size = 0;
    if (!ParseIniInteger(text, size) || size < 0)
        return std::nullopt;
    return size;
}

Manifest Manifest::parse(const QByteArray& bytes) {
    Manifest manifest;
    const IniFile ini = IniFile::FromBytes(bytes);
    manifest.fileCount = ini.ReadInteger(FilesSection, QStringLiteral("fcount"), 0);
    // Entries are read in number order from F1 to F<fcount>.
    QList<qint64> numbers;
    for (const qint64 n : NumberedKeys(ini, FilesSection, u'f'))
        (n <= manifest.fileCount ? numbers : manifest.ignoredKeys).append(n);
    for (const qint64 n : numbers) {
        const QString value = ini.ReadString(FilesSection, QStringLiteral("F%1").arg(n), QString());
        if (!value.isEmpty())
            manifest.files.push_back(ParseFileEntry(n, value));
    }
    const QString self = ini.ReadString(SelfSection, QStringLiteral("IAM"), QString());
    if (!self.isEmpty())
        manifest.self = ParseSelfEntry(self);
    for (const qint64 n : NumberedKeys(ini, RemovedSection, u'r')) {
        const QString value = ini.ReadString(RemovedSection, QStringLiteral("R%1").arg(n), QString());
        if (!value.isEmpty())
            manifest.removed.push_back(ParseRemovedEntry(n, value));
    }
    const QString server = ini.ReadString(MiscSection, QStringLiteral("Server"), QString());
    if (ini.KeyNames(MiscSection).contains(QStringLiteral("server")))
        manifest.misc.server = server;
    manifest.misc.modifyHost = ini.ReadString(MiscSection, QStringLiteral("ModifyHost"), QStringLiteral("0"));
    return manifest;
}

QByteArray Manifest::text() const {
    // CR LF: the manifest is also read by launchers on Windows. Values are joined, not put in through
    // arg(): a name holding "%1" would be taken for a place marker by the next arg().
    const QString crlf = QStringLiteral("\r\n");
    QString text =
        QStringLiteral("[files]") + crlf + QStringLiteral("fcount=") + QString::number(files.size()) + crlf;
    qsizetype n = 0;
    for (const FileEntry& file : files)
        text += QStringLiteral("F") + QString::number(++n) + u'=' + file.path + u'|' + file.crc + u'|' +
                QString::number(file.size) + u'|' + FlagOf(file.list) + crlf;
    if (self)
        text += QStringLiteral("[self]") + crlf + QStringLiteral("IAM=") + self->name + u'|' + self->crc +
                u'|' + QString::number(self->size) + crlf;
    if (!removed.empty()) {
        text += QStringLiteral("[removed]") + crlf;
        n = 0;
        for (const RemovedEntry& entry : removed)
            text += QStringLiteral("R") + QString::number(++n) + u'=' + entry.path + u'|' + entry.crc + crlf;
    }
    text += QStringLiteral("[misc]") + crlf;
    if (misc.server)
        text += QStringLiteral("Server=") + *misc.server + crlf;
    text += QStringLiteral("ModifyHost=") + misc.modifyHost + crlf;
    return text.toUtf8();
}

std::vector<FileEntry> Manifest::entries(EntryList list) const {
    std::vector<FileEntry> chosen;
    std::copy_if(files.begin(), files.end(), std::back_inserter(chosen),
                 [list](const FileEntry& entry) { return entry.list == list; });
    return chosen;
}

} // namespace orvane
