#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace orvane {

// Which pass checks a file: the value's last character decides ("c" every start, "n" a full check).
enum class EntryList { Startup, FullCheck, Neither };

// One [files] F<n> value, "path|crc|size|flag". Fields are counted from the end of the value and
// empty fields are dropped, so one extra leading field is ignored and a missing one leaves the entry
// unusable.
struct FileEntry {
    qint64 number = 0; // n of the key F<n>
    QString value;     // as written, blanks around it dropped
    QString path;      // relative to the game folder, "\" separators as written
    QString crc;       // text form of the CRC-32, compared character for character
    qint64 size = 0;   // bytes of the file
    EntryList list = EntryList::Neither;
    qsizetype fieldCount = 0; // non-empty fields
    QString problem;          // why the launcher cannot use the entry; empty when it can

    bool usable() const { return problem.isEmpty(); }
    QString key() const { return QStringLiteral("F%1").arg(number); }
    // The entry's archive relative to the update folder: the path with "/" separators and ".7z".
    QString archivePath() const;
    // The name shown while the entry is fetched, and the archive's one item.
    QString fileName() const;
};

// [self] IAM, "name|crc|size": the launcher's own executable.
struct SelfEntry {
    QString value;
    QString name;
    QString crc;
    qint64 size = 0;
    qsizetype fieldCount = 0;
    QString problem; // empty when usable

    bool usable() const { return problem.isEmpty(); }
    QString archivePath() const { return name + QStringLiteral(".7z"); }
    // The item its archive holds.
    QString deliveredName() const { return name + QStringLiteral(".New"); }
};

// [removed] R<n>, "path|crc": a file an earlier release published and this one no longer does, with the
// CRC-32 of its last published version. A launcher deletes it only while it still holds exactly that
// version. Launchers that know no [removed] section ignore it.
struct RemovedEntry {
    qint64 number = 0; // n of the key R<n>
    QString value;
    QString path; // relative to the game folder, "\" separators as written
    QString crc;
    QString problem; // why the launcher leaves the entry alone; empty when it can use it

    bool usable() const { return problem.isEmpty(); }
    QString key() const { return QStringLiteral("R%1").arg(number); }
};

// [misc]: the hosts redirection.
struct ManifestMisc {
    std::optional<QString> server; // Server; the launcher's default when absent
    QString modifyHost = QStringLiteral("0");

    QString serverAddress() const { return server.value_or(QStringLiteral("127.0.0.1")); }
    // Any value other than exactly "0", an empty one included, asks for the hosts step.
    bool modifiesHosts() const { return modifyHost != QStringLiteral("0"); }
};

// updates.lst: what the game folder must hold. Parsed once, from the bytes as downloaded; written by
// the operator's tool. Both sides use this one reader and writer.
class Manifest final {
public:
    static constexpr char FileName[] = "updates.lst";

    // Reads the text by the INI rules. Never raises: an entry that cannot be used carries its problem.
    static Manifest parse(const QByteArray& bytes);

    // The file as the operator's tool publishes it, lines ending in CR LF. Entries are numbered in
    // order from F1 (removed ones from R1); each one's list is written as its flag.
    QByteArray text() const;

    // The entries of one list, in key order.
    std::vector<FileEntry> entries(EntryList list) const;

    qint64 fileCount = 0;         // [files] fcount as read (0 when missing or not a number)
    std::vector<FileEntry> files; // F1..F<fcount> with a non-empty value, in key order
    QList<qint64> ignoredKeys;    // F<n> keys beyond fcount, which the launcher never reads
    std::optional<SelfEntry> self;
    std::vector<RemovedEntry> removed; // R1, R2, ... with a non-empty value, in key order
    ManifestMisc misc;
};

// An entry's size field: an integer by the INI rules and not negative. Empty optional otherwise.
std::optional<qint64> ParseEntrySize(const QString& text);

} // namespace orvane
