#include "update/manifest/manifest.h"

#include "update/crypto/sha256.h"
#include "util/ini.h"
#include "util/paths.h"
#include "util/text.h"

#include <QCoreApplication>
#include <QTimeZone>

#include <algorithm>

namespace orvane {

namespace {

const QString FilesSection = QStringLiteral("files");
const QString SelfSection = QStringLiteral("self");
const QString MiscSection = QStringLiteral("misc");
const QString HashesSection = QStringLiteral("sha256");
const QString SizesSection = QStringLiteral("sizes");
const QString ReleaseSection = QStringLiteral("release");
const QString MirrorsSection = QStringLiteral("mirrors");
const QString PatchesSection = QStringLiteral("patches");
constexpr char SignedMessageLabel[] = "orvane-manifest-v1";
const QString ExpiryFormat = QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'");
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

// Why a manifest path cannot name a file of the game folder, or an empty text when it can.
QString FilePathProblem(const QString& path) {
    const QString fileName = FileNamePart(path);
    if (!IsUsableManifestPath(path))
        return QCoreApplication::translate("Manifest",
                                           "the path '%1' is absolute or leads out of the game folder")
            .arg(path);
    if (fileName.isEmpty() || fileName == u"." || fileName == u"..")
        return QCoreApplication::translate("Manifest", "the path '%1' names a folder, not a file").arg(path);
    return {};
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
        entry.problem = QCoreApplication::translate("Manifest", "too few fields in '%1'").arg(value);
        return entry;
    }
    entry.path = fields[FileField::Path];
    entry.crc = fields[FileField::Crc];
    const std::optional<qint64> size = ParseEntrySize(fields[FileField::Size]);
    if (const QString problem = FilePathProblem(entry.path); !problem.isEmpty())
        entry.problem = problem;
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
        entry.problem = QCoreApplication::translate("Manifest", "too few fields in '%1'").arg(value);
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

// A decimal number of at most 18 digits, nothing around it.
std::optional<qint64> ParseDecimal(QStringView text) {
    if (text.isEmpty() || text.size() > 18)
        return std::nullopt;
    qint64 value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

// "archive size|archive SHA-256|file SHA-256"; sets `problem` when the value is anything else.
std::optional<SignedHashes> ParseHashes(const QString& value, QString& problem) {
    const QStringList fields = value.split(u'|');
    std::optional<qint64> size;
    if (fields.size() == 3)
        size = ParseDecimal(fields[0]);
    if (!size || !IsSha256Hex(fields[1].toLatin1()) || !IsSha256Hex(fields[2].toLatin1())) {
        problem =
            QCoreApplication::translate("Manifest", "its [sha256] value '%1' is not \"size|SHA-256|SHA-256\"")
                .arg(value);
        return std::nullopt;
    }
    return SignedHashes{*size, fields[1].toLatin1(), fields[2].toLatin1(), std::nullopt};
}

template <typename Entry> void ReadHashes(const IniFile& ini, const QString& key, Entry& entry) {
    const QString value = ini.ReadString(HashesSection, key, QString());
    if (value.isEmpty())
        entry.hashesProblem =
            QCoreApplication::translate("Manifest", "the [sha256] section has no %1").arg(key);
    else
        entry.hashes = ParseHashes(value, entry.hashesProblem);
    // a file size that cannot be read is left out: the archive's own headers bound the file then
    if (entry.hashes)
        entry.hashes->fileSize = ParseDecimal(ini.ReadString(SizesSection, key, QString()));
}

ManifestRelease ParseRelease(const IniFile& ini) {
    ManifestRelease release;
    QStringList problems;
    const QString format = ini.ReadString(ReleaseSection, QStringLiteral("format"), QString());
    if (!format.isEmpty() && !(release.format = ParseDecimal(format)))
        problems << QCoreApplication::translate("Manifest", "format '%1' is not a number").arg(format);
    const QString serial = ini.ReadString(ReleaseSection, QStringLiteral("serial"), QString());
    if (!serial.isEmpty() && !(release.serial = ParseDecimal(serial)))
        problems
            << QCoreApplication::translate("Manifest", "serial '%1' is not a decimal number").arg(serial);
    const QString expires = ini.ReadString(ReleaseSection, QStringLiteral("expires"), QString());
    if (!expires.isEmpty()) {
        if (!(release.expires = ParseManifestTime(expires))) {
            problems << QCoreApplication::translate("Manifest",
                                                    "expires '%1' is not a time YYYY-MM-DDTHH:MM:SSZ")
                            .arg(expires);
        }
    }
    const QString objects = ini.ReadString(ReleaseSection, QStringLiteral("objects"), QString());
    if (!objects.isEmpty()) {
        if (const QString problem = ObjectsFolderProblem(objects); problem.isEmpty())
            release.objects = objects;
        else
            problems << problem;
    }
    release.problem = problems.join(QStringLiteral("; "));
    return release;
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
    entry.problem = FilePathProblem(entry.path);
    return entry;
}

// The n of every key "<letter><n>" in `section` (n from 1, written without leading zeros), in order.
QList<qint64> NumberedKeys(const IniFile& ini, const QString& section, QChar letter) {
    QList<qint64> numbers;
    for (const QString& key : ini.KeyNames(section)) {
        const std::optional<qint64> n =
            key.startsWith(letter) ? ParseDecimal(QStringView(key).mid(1)) : std::nullopt;
        if (n && *n >= 1 && key == letter + QString::number(*n))
            numbers.append(*n);
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

QStringList ParseMirrors(const IniFile& ini) {
    QStringList mirrors;
    for (const qint64 n : NumberedKeys(ini, MirrorsSection, u'm')) {
        const QString url = ini.ReadString(MirrorsSection, QStringLiteral("M%1").arg(n), QString());
        if (!url.isEmpty())
            mirrors.append(url);
    }
    return mirrors;
}

// Why a patch's path cannot name a file of the update folder, or an empty text when it can: a relative
// path of plain names separated by "/", no "." or "..", nothing that would make the address another one.
QString PatchPathProblem(const QString& path) {
    if (path.isEmpty() || path.size() > 1024)
        return QCoreApplication::translate("Manifest", "its path is empty or too long");
    for (const QChar c : path) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == u'\\' || c == u'?' || c == u'#' || c == u':' ||
            c == u'%')
            return QCoreApplication::translate("Manifest",
                                               "its path holds a character an address cannot carry as it is");
    }
    for (const QString& part : path.split(u'/')) {
        if (part.isEmpty() || part == QStringLiteral(".") || part == QStringLiteral(".."))
            return QCoreApplication::translate("Manifest", "its path is not a plain relative path");
    }
    return {};
}

PatchEntry ParsePatchEntry(qint64 number, const QString& value) {
    PatchEntry patch;
    patch.number = number;
    const QStringList fields = value.split(u'|');
    std::optional<qint64> size;
    if (fields.size() == 5)
        size = ParseDecimal(fields[2]);
    const std::optional<qint64> entry = fields.size() == 5 && fields[0].startsWith(u'F')
                                            ? ParseDecimal(QStringView(fields[0]).mid(1))
                                            : std::nullopt;
    if (!size || !entry || fields[0] != QStringLiteral("F%1").arg(*entry) ||
        !IsSha256Hex(fields[1].toLatin1()) || !IsSha256Hex(fields[3].toLatin1())) {
        patch.problem = QStringLiteral("'%1' is not \"F<n>|SHA-256|size|SHA-256|path\"").arg(value);
        return patch;
    }
    patch.entryKey = fields[0];
    patch.sourceSha256 = fields[1].toLatin1();
    patch.size = *size;
    patch.sha256 = fields[3].toLatin1();
    patch.path = fields[4];
    patch.problem = PatchPathProblem(patch.path);
    return patch;
}

std::vector<PatchEntry> ParsePatches(const IniFile& ini) {
    std::vector<PatchEntry> patches;
    for (const qint64 n : NumberedKeys(ini, PatchesSection, u'p')) {
        const QString value = ini.ReadString(PatchesSection, QStringLiteral("P%1").arg(n), QString());
        if (!value.isEmpty())
            patches.push_back(ParsePatchEntry(n, value));
    }
    return patches;
}

} // namespace

SignatureBlock ReadSignatureBlock(const QByteArray& bytes) {
    return FindSignatureBlock(bytes, SignedMessageLabel);
}

namespace {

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

QString ObjectsFolderProblem(const QString& folder) {
    // the folder's names follow the rule of a patch's path; only the last "/" is its own
    if (!folder.endsWith(u'/'))
        return QCoreApplication::translate("Manifest", "objects '%1' is not a folder ending in \"/\"")
            .arg(folder);
    if (!PatchPathProblem(folder.chopped(1)).isEmpty())
        return QCoreApplication::translate("Manifest", "objects '%1' is not a plain relative folder path")
            .arg(folder);
    return {};
}

QString ObjectPath(const QString& objects, const QByteArray& sha256Hex, const QString& suffix) {
    const QString hex = QString::fromLatin1(sha256Hex);
    return objects + hex.left(2) + u'/' + hex + suffix;
}

QString ManifestTimeText(const QDateTime& time) {
    return time.toUTC().toString(ExpiryFormat);
}

std::optional<QDateTime> ParseManifestTime(const QString& text) {
    // read as UTC from the start: a local time could fall into a daylight-saving gap
    const QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(text.mid(11, 8), QStringLiteral("HH:mm:ss"));
    if (text.size() != 20 || text[10] != u'T' || text[19] != u'Z' || !date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, QTimeZone::utc());
}

std::optional<qint64> ParseEntrySize(const QString& text) {
    qint64 size = 0;
    if (!ParseIniInteger(text, size) || size < 0)
        return std::nullopt;
    return size;
}

Manifest Manifest::parse(const QByteArray& bytes) {
    Manifest manifest;
    // publishers write the list in UTF-8 on every system
    const IniFile ini = IniFile::FromBytes(bytes, IniFile::EightBit::Utf8);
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

    manifest.hasHashes = !ini.KeyNames(HashesSection).isEmpty();
    if (manifest.hasHashes) {
        for (FileEntry& entry : manifest.files)
            ReadHashes(ini, entry.key(), entry);
        if (manifest.self)
            ReadHashes(ini, QStringLiteral("IAM"), *manifest.self);
    }
    manifest.release = ParseRelease(ini);
    manifest.mirrors = ParseMirrors(ini);
    manifest.patches = ParsePatches(ini);
    manifest.signature = ReadSignatureBlock(bytes);
    manifest.signatures = manifest.signature.signatures;
    return manifest;
}

QByteArray Manifest::SignedMessage(QByteArrayView body) {
    return LabelledMessage(SignedMessageLabel, body);
}

QByteArray Manifest::SignatureLine(const ManifestSignature& signature) {
    return orvane::SignatureLine(signature);
}

QByteArray Manifest::text() const {
    return WithSignatureBlock(unsignedText(), signatures);
}

QByteArray Manifest::unsignedText() const {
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
    const auto hashesText = [](const SignedHashes& hashes) {
        return QString::number(hashes.archiveSize) + u'|' + QString::fromLatin1(hashes.archiveSha256) + u'|' +
               QString::fromLatin1(hashes.fileSha256);
    };
    const bool allHashed =
        std::all_of(files.begin(), files.end(), [](const FileEntry& f) { return f.hashes.has_value(); }) &&
        (!self || self->hashes);
    if (allHashed && (!files.empty() || self)) {
        text += QStringLiteral("[sha256]") + crlf;
        n = 0;
        for (const FileEntry& file : files)
            text += QStringLiteral("F") + QString::number(++n) + u'=' + hashesText(*file.hashes) + crlf;
        if (self)
            text += QStringLiteral("IAM=") + hashesText(*self->hashes) + crlf;
        const bool allSized =
            std::all_of(files.begin(), files.end(), [](const FileEntry& f) { return f.hashes->fileSize; }) &&
            (!self || self->hashes->fileSize);
        if (allSized) {
            text += QStringLiteral("[sizes]") + crlf;
            n = 0;
            for (const FileEntry& file : files)
                text += QStringLiteral("F") + QString::number(++n) + u'=' +
                        QString::number(*file.hashes->fileSize) + crlf;
            if (self)
                text += QStringLiteral("IAM=") + QString::number(*self->hashes->fileSize) + crlf;
        }
    }
    if (release.serial) {
        text += QStringLiteral("[release]") + crlf + QStringLiteral("format=") +
                QString::number(release.format.value_or(1)) + crlf + QStringLiteral("serial=") +
                QString::number(*release.serial) + crlf;
        if (release.expires)
            text += QStringLiteral("expires=") + ManifestTimeText(*release.expires) + crlf;
        if (release.objects)
            text += QStringLiteral("objects=") + *release.objects + crlf;
    }
    if (!mirrors.isEmpty()) {
        text += QStringLiteral("[mirrors]") + crlf;
        for (qsizetype m = 0; m < mirrors.size(); ++m)
            text += QStringLiteral("M") + QString::number(m + 1) + u'=' + mirrors[m] + crlf;
    }
    if (!patches.empty()) {
        text += QStringLiteral("[patches]") + crlf;
        n = 0;
        for (const PatchEntry& patch : patches)
            text += QStringLiteral("P") + QString::number(++n) + u'=' + patch.entryKey + u'|' +
                    QString::fromLatin1(patch.sourceSha256) + u'|' + QString::number(patch.size) + u'|' +
                    QString::fromLatin1(patch.sha256) + u'|' + patch.path + crlf;
    }
    return text.toUtf8();
}

std::vector<PatchEntry> Manifest::patchesFor(const QString& entryKey) const {
    std::vector<PatchEntry> chosen;
    std::copy_if(patches.begin(), patches.end(), std::back_inserter(chosen),
                 [&](const PatchEntry& patch) { return patch.usable() && patch.entryKey == entryKey; });
    return chosen;
}

std::vector<FileEntry> Manifest::entries(EntryList list) const {
    std::vector<FileEntry> chosen;
    std::copy_if(files.begin(), files.end(), std::back_inserter(chosen),
                 [list](const FileEntry& entry) { return entry.list == list; });
    return chosen;
}

} // namespace orvane
