/*
 * Opens an update folder, local or on a server, and lists what is wrong with its manifest and the
 * archives that manifest names. OpenCheckTarget turns the user's text into a local manifest file
 * plus an ArchiveSource; CheckManifest then works on those two without knowing where they came
 * from. Problems are collected as text, on the entry they belong to or on the report as a whole,
 * so that one bad entry does not hide the next. For a remote target the CheckTarget has to outlive
 * the check, because it holds the temporary folder the files are in.
 */
#include "tools/publish/checker.h"

#include "update/crc.h"
#include "util/errors.h"
#include "tools/publish/fetch.h"
#include "util/ini.h"
#include "update/manifest.h"
#include "util/paths.h"
#include "tools/publish/rules.h"
#include "tools/publish/sevenzip.h"
#include "util/text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>

namespace orvane::publish {

namespace {

const QString ManifestName = QStringLiteral("updates.lst");

// The path is made by plain concatenation, so `base` has to end in a slash; OpenCheckTarget adds
// it.
class LocalArchives final : public ArchiveSource {
public:
    explicit LocalArchives(QString base) : base_(std::move(base)) {}
    QString fetch(const QString& relative, QString& why) override {
        const QString path = base_ + relative;
        if (QFileInfo(path).isFile())
            return path;
        why = QStringLiteral("is missing");
        return {};
    }

private:
    QString base_;
};

// Every fetch writes to the same file, so a returned path holds the wanted archive just until the
// next fetch. CheckArchive reads its items before another archive is asked for. Both constructor
// arguments have to end in a slash.
class RemoteArchives final : public ArchiveSource {
public:
    RemoteArchives(QString baseUrl, QString scratch)
        : baseUrl_(std::move(baseUrl)), scratch_(std::move(scratch)) {}
    QString fetch(const QString& relative, QString& why) override {
        // one archive on disk at a time, whatever the size of the update folder
        const QString path = scratch_ + QStringLiteral("archive.7z");
        try {
            const long status = FetchToFile(baseUrl_ + relative, path);
            // FetchToFile returns normally for an HTTP error, so the status has to be tested here;
            // otherwise an error page would go on to be read as a 7z archive.
            if (status >= 400) {
                why = QStringLiteral("is missing (HTTP %1)").arg(status);
                return {};
            }
        } catch (const Error& e) {
            // A failed download becomes a problem of one entry, and the check goes on with the
            // others.
            why = QStringLiteral("cannot be fetched: %1").arg(e.message());
            return {};
        }
        return path;
    }

private:
    QString baseUrl_;
    QString scratch_;
};

// The checksum is judged as text because CheckArchive compares it as text: 0123 and 123 are the
// same number but not the same string.
void CheckCrcField(const QString& crc, CheckedEntry& entry) {
    if (!IsMatchableCrcText(crc))
        entry.problems.append(QStringLiteral("crc '%1' never equals a computed CRC-32 (unsigned decimal, no "
                                             "leading zero, at most 4294967295): fetched at every check")
                                  .arg(crc));
}

// EntrySize is called for its exception alone and the number is dropped. The caller passes the
// consequence, since a bad size stops the launcher at a different point for a file entry than for
// the self entry.
void CheckSizeField(const QString& size, CheckedEntry& entry, const QString& consequence) {
    try {
        EntrySize(size);
    } catch (const ConvertError&) {
        entry.problems.append(
            QStringLiteral("size '%1' is not a whole number of bytes: %2").arg(size, consequence));
    }
}

// Goes from the archive to its item list to the item's checksum, and returns early when a step
// leaves nothing for the next one to look at. The checksum comes from the archive's item list;
// nothing is unpacked here.
void CheckArchive(ArchiveSource& archives, const QString& relative, const QString& itemName,
                  const QString& crc, CheckedEntry& entry) {
    QString why;
    const QString file = archives.fetch(relative, why);
    if (file.isEmpty()) {
        entry.problems.append(QStringLiteral("archive %1 %2").arg(relative, why));
        return;
    }
    std::vector<ArchiveItem> items;
    try {
        items = ReadArchiveItems(file);
    } catch (const Error& e) {
        entry.problems.append(
            QStringLiteral("archive %1 is not a readable 7z archive: %2").arg(relative, e.message()));
        return;
    }
    // A folder with the right name does not count, and the comparison is case-sensitive. With
    // several matches the first one is taken.
    const auto wanted = std::find_if(items.begin(), items.end(), [&](const ArchiveItem& i) {
        return i.regularFile && i.name == itemName;
    });
    QStringList others;
    // Iterators are compared, not names, so a second item named like the wanted one is still
    // listed as extra. When nothing matched, `wanted` is the end and every item lands in `others`,
    // which the message below relies on.
    for (auto item = items.begin(); item != items.end(); ++item) {
        if (item != wanted)
            others.append(item->name);
    }
    if (wanted == items.end()) {
        entry.problems.append(
            QStringLiteral("archive %1 holds %2 instead of %3")
                .arg(relative,
                     others.isEmpty() ? QStringLiteral("nothing") : others.join(QStringLiteral(", ")),
                     itemName));
        return;
    }
    // Extra items are reported without returning, so the wanted item's checksum is still compared.
    if (!others.isEmpty())
        entry.problems.append(
            QStringLiteral("archive %1 also holds %2").arg(relative, others.join(QStringLiteral(", "))));
    const QString content = CrcText(wanted->crc);
    if (content != crc)
        entry.problems.append(QStringLiteral("archive %1 holds content with CRC-32 %2, the manifest says %3")
                                  .arg(relative, content, crc));
}

} // namespace

// A report without entries counts as clean when it has no problems of its own, as all_of is true
// for an empty list. `hosts` plays no part.
bool CheckReport::clean() const {
    return problems.isEmpty() && std::all_of(entries.begin(), entries.end(),
                                             [](const CheckedEntry& e) { return e.problems.isEmpty(); });
}

CheckTarget OpenCheckTarget(const QString& target) {
    CheckTarget result;
    // indexOf gives -1 when there is no scheme and 0 when the text begins with the separator; both
    // are treated as paths on disk.
    const qsizetype scheme = target.indexOf(QStringLiteral("://"));
    if (scheme > 0) {
        const QString name = target.left(scheme).toLower();
        if (name != u"http" && name != u"https")
            throw Error(QStringLiteral("Only http and https addresses can be checked, not %1").arg(target));
        // an address ending in "/" is the update folder; otherwise it names the manifest itself
        const QString base = target.left(target.lastIndexOf(u'/') + 1);
        const QString manifestUrl = target.endsWith(u'/') ? target + ManifestName : target;
        // QTemporaryDir deletes its folder when destroyed. Sharing it through keepAlive keeps the
        // downloaded manifest and archives on disk as long as the CheckTarget exists.
        auto scratch = std::make_shared<QTemporaryDir>();
        if (!scratch->isValid())
            throw Error(QStringLiteral("Cannot create a temporary folder"));
        const QString dir = scratch->path() + u'/';
        result.manifestFile = dir + ManifestName;
        const long status = FetchToFile(manifestUrl, result.manifestFile);
        // An HTTP error is recorded rather than thrown, so the caller gets a target back and has
        // to look at manifestProblem before relying on the manifest.
        if (status >= 400)
            result.manifestProblem = QStringLiteral("the server answered HTTP %1 for %2: the launcher would "
                                                    "read the error page as an empty manifest")
                                         .arg(status)
                                         .arg(manifestUrl);
        result.archives = std::make_unique<RemoteArchives>(base, dir);
        result.keepAlive = scratch;
        return result;
    }
    const QFileInfo info(target);
    if (info.isDir()) {
        result.manifestFile = QDir(target).filePath(ManifestName);
    } else {
        // A path that does not exist also comes here; CheckManifest reports it as missing.
        result.manifestFile = target;
    }
    // Archives are looked up beside the manifest, whatever it is called: /srv/game/test.lst gives
    // the base /srv/game/.
    result.archives = std::make_unique<LocalArchives>(QFileInfo(result.manifestFile).absolutePath() + u'/');
    return result;
}

CheckReport CheckManifest(const QString& manifestFile, ArchiveSource& archives) {
    CheckReport report;
    if (!QFileInfo(manifestFile).isFile()) {
        report.problems.append(QStringLiteral("%1 is missing").arg(manifestFile));
        return report;
    }
    const IniFile manifest(manifestFile);
    const QString files = QStringLiteral("files");
    const qint64 count = manifest.ReadInteger(files, QStringLiteral("fcount"), 0);
    QList<qint64> numbers;
    for (const QString& key : manifest.KeyNames(files)) {
        bool ok = false;
        const qint64 n = key.mid(1).toLongLong(&ok);
        // The number is written back and compared with the key, which lets through just the plain
        // spelling: f3 passes, while f03 and f+3 also parse as 3 but are skipped.
        if (!key.startsWith(u'f') || !ok || n < 1 || key != QStringLiteral("f%1").arg(n))
            continue;
        // With fcount 2, f1 and f2 are kept and f3 is reported. A missing fcount reads as 0, which
        // puts every numbered entry beyond it.
        if (n > count)
            report.problems.append(
                QStringLiteral("F%1 lies beyond fcount %2: the launcher ignores it").arg(n).arg(count));
        else
            numbers.append(n);
    }
    // Sorting by number puts F2 before F10, whatever order the keys have in the file.
    std::sort(numbers.begin(), numbers.end());
    if (numbers.isEmpty() &&
        manifest.ReadString(QStringLiteral("self"), QStringLiteral("IAM"), QString()).isEmpty())
        report.problems.append(QStringLiteral("no entries: the launcher would update nothing"));

    for (const qint64 n : numbers) {
        const QString key = QStringLiteral("F%1").arg(n);
        const QString value = manifest.ReadString(files, key, QString());
        // Skipping an empty value also protects value.back() below, which needs at least one
        // character.
        if (value.isEmpty())
            continue;
        CheckedEntry entry;
        entry.key = key;
        // The list is told from the last character of the whole value, before it is split, so even
        // an entry with too few fields gets one.
        const QChar last = value.back();
        entry.list = last == u'c'   ? QStringLiteral("start-up")
                     : last == u'n' ? QStringLiteral("full check")
                                    : QStringLiteral("neither");
        const QStringList fields = SplitFields(value, QStringLiteral("|"));
        if (fields.size() < 4) {
            entry.problems.append(
                QStringLiteral("too few fields in '%1': the launcher's pass stops at this entry").arg(value));
            report.entries.push_back(std::move(entry));
            continue;
        }
        entry.path = fields[FileEntryField::Path];
        if (fields.size() > 4)
            entry.problems.append(
                QStringLiteral("more than four fields in '%1': the launcher takes '%2' as the path")
                    .arg(value, entry.path));
        const QString& crc = fields[FileEntryField::Crc];
        CheckSizeField(fields[FileEntryField::Size], entry,
                       QStringLiteral("the launcher's pass stops at this entry"));
        CheckCrcField(crc, entry);
        // The path is judged before an archive name is made from it. Entries on neither list get
        // no archive check. For system\a.exe the source is asked for system/a.exe.7z; replace
        // works on a copy, so the report keeps the path as written.
        if (!IsUsableManifestPath(entry.path))
            entry.problems.append(
                QStringLiteral("path '%1' is absolute or leads out of the game folder: the launcher skips it")
                    .arg(entry.path));
        else if (entry.list != u"neither")
            CheckArchive(archives, QString(entry.path).replace(u'\\', u'/') + QStringLiteral(".7z"),
                         FileNamePart(entry.path), crc, entry);
        report.entries.push_back(std::move(entry));
    }

    const QString self = manifest.ReadString(QStringLiteral("self"), QStringLiteral("IAM"), QString());
    if (!self.isEmpty()) {
        CheckedEntry entry;
        entry.key = QStringLiteral("IAM");
        entry.list = QStringLiteral("self");
        const QStringList fields = SplitFields(self, QStringLiteral("|"));
        // The self entry has no list flag, so three fields are enough where a file entry needs
        // four.
        if (fields.size() < 3) {
            entry.problems.append(
                QStringLiteral(
                    "too few fields in '%1': the launcher's self-update fails and it starts no update pass")
                    .arg(self));
        } else {
            entry.path = fields[SelfEntryField::Name];
            if (fields.size() > 3)
                entry.problems.append(
                    QStringLiteral("more than three fields in '%1': the launcher takes '%2' as the name")
                        .arg(self, entry.path));
            const QString& crc = fields[SelfEntryField::Crc];
            CheckSizeField(fields[SelfEntryField::Size], entry,
                           QStringLiteral("the launcher's self-update fails and it starts no update pass"));
            CheckCrcField(crc, entry);
            // For a self entry named a.exe the archive is a.exe.7z and the item inside has to be
            // a.exe.New, not a.exe.
            if (!IsPlainFileName(entry.path))
                entry.problems.append(
                    QStringLiteral("name '%1' is not a plain file name: the launcher ignores the self entry")
                        .arg(entry.path));
            else
                CheckArchive(archives, entry.path + QStringLiteral(".7z"),
                             entry.path + QStringLiteral(".New"), crc, entry);
        }
        report.entries.push_back(std::move(entry));
    }

    const QString modify =
        manifest.ReadString(QStringLiteral("misc"), QStringLiteral("ModifyHost"), QStringLiteral("0"));
    const QString server =
        manifest.ReadString(QStringLiteral("misc"), QStringLiteral("Server"), QStringLiteral("127.0.0.1"));
    // Just the text 0, which is also the default, leaves the hosts file alone; another value such
    // as no counts as a request to change it. The server address is judged in that case alone, as
    // it is otherwise unused here.
    if (modify == u"0") {
        report.hosts = QStringLiteral("left alone");
    } else {
        report.hosts = QStringLiteral("login names pointed at %1 before a full check").arg(server);
        if (!IsHostAddress(server))
            report.problems.append(
                QStringLiteral(
                    "Server '%1' is not an IP address, but ModifyHost asks for the hosts file to point at it")
                    .arg(server));
    }
    return report;
}

} // namespace orvane::publish
