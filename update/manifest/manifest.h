#pragma once

#include "update/manifest/signature_block.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace orvane {

// The largest manifest a launcher reads; a publisher writes none larger.
constexpr qint64 ManifestMaxBytes = qint64(128) << 20;

// Which pass checks a file: the value's last character decides ("c" every start, "n" a full check).
enum class EntryList { Startup, FullCheck, Neither };

// [sha256] F<n> or IAM, "archive size|archive SHA-256|file SHA-256": what the entry's archive and the
// file it holds must be, digests in lower-case hex. [sizes] F<n> or IAM adds the file's byte count
// (launchers that know only [sha256] read its three fields exactly, so the size has a section of its own).
struct SignedHashes {
    qint64 archiveSize = 0;
    QByteArray archiveSha256;
    QByteArray fileSha256;
    std::optional<qint64> fileSize; // [sizes]: bytes of the file the archive holds

    bool operator==(const SignedHashes&) const = default;
};

// One [files] F<n> value, "path|crc|size|flag". Fields are counted from the end of the value and
// empty fields are dropped, so one extra leading field is ignored and a missing one leaves the entry
// unusable.
struct FileEntry {
    qint64 number = 0; // n of the key F<n>
    QString value;     // as written, blanks around it dropped
    QString path;      // relative to the game folder, "\" separators as written
    QString crc;       // text form of the CRC-32, compared character for character
    // The size field: the byte count of the entry's ARCHIVE, the file gauge's end while it downloads.
    // Some publishers write the file's size there instead; it is never compared with the file.
    qint64 size = 0;
    EntryList list = EntryList::Neither;
    qsizetype fieldCount = 0;           // non-empty fields
    QString problem;                    // why the launcher cannot use the entry; empty when it can
    std::optional<SignedHashes> hashes; // its [sha256] value, when there is a well-formed one
    QString hashesProblem;              // why its [sha256] value cannot be used; empty when it can

    bool usable() const { return problem.isEmpty(); }
    QString key() const { return QStringLiteral("F%1").arg(number); }
    // The entry's archive relative to the update folder: the path with "/" separators and ".7z".
    QString archivePath() const;
    // The name shown while the entry is fetched, and the archive's one item (in any letter case).
    QString fileName() const;
};

// [self] IAM, "name|crc|size": the launcher's own executable.
struct SelfEntry {
    QString value;
    QString name;
    QString crc;
    qint64 size = 0; // the size field: the archive's byte count, as in FileEntry
    qsizetype fieldCount = 0;
    QString problem; // empty when usable
    std::optional<SignedHashes> hashes;
    QString hashesProblem;

    bool usable() const { return problem.isEmpty(); }
    QString archivePath() const { return name + QStringLiteral(".7z"); }
    // The item its archive holds (its letter case may differ), and the file it is staged as.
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

// [release]: which publication this is. Values that are there but cannot be read leave the field empty
// and say why in `problem`.
struct ManifestRelease {
    std::optional<qint64> format;
    std::optional<qint64> serial;     // decimal, grows with every publication
    std::optional<QDateTime> expires; // UTC, written YYYY-MM-DDTHH:MM:SSZ
    // The folder of immutable objects, "objects/": each archive again under a name made of its SHA-256,
    // which caches may keep for good. Empty when the release publishes none or the value is unusable.
    std::optional<QString> objects;
    QString problem;

    bool operator==(const ManifestRelease&) const = default;
};

// [patches] P<n>, "entry key|source SHA-256|patch size|patch SHA-256|patch path": the entry's file
// rebuilt from one of its earlier versions by a zstd patch, instead of downloading its whole archive.
struct PatchEntry {
    qint64 number = 0;       // n of the key P<n>
    QString entryKey;        // F<n> of the entry whose file it rebuilds
    QByteArray sourceSha256; // the earlier version it applies to, lower-case hex
    qint64 size = 0;         // bytes of the patch
    QByteArray sha256;       // of the patch, lower-case hex
    QString path;            // relative to the update folder, "/" separators
    QString problem;         // why the launcher cannot use it; empty when it can

    bool usable() const { return problem.isEmpty(); }
    QString key() const { return QStringLiteral("P%1").arg(number); }
};

// The signature block of the manifest `bytes` as they came, found from the end without parsing the
// rest: a list can be refused for its signature before it costs more than one reading.
SignatureBlock ReadSignatureBlock(const QByteArray& bytes);

// updates.lst: what the game folder must hold. Parsed once, from the bytes as downloaded; written by
// the operator's tool. Both sides use this one reader and writer.
class Manifest final {
public:
    static constexpr char FileName[] = "updates.lst";

    // Reads the text by the INI rules. Never raises: an entry that cannot be used carries its problem.
    static Manifest parse(const QByteArray& bytes);

    // The file as the operator's tool publishes it, lines ending in CR LF. Entries are numbered in
    // order from F1 (removed ones from R1); each one's list is written as its flag. [sha256] is written
    // when every entry has hashes ([sizes] when every one of them has a file size too), [release] when it has
    // a serial; the [signature] lines come last.
    QByteArray text() const;
    // text() without the [signature] lines: the bytes a signature covers.
    QByteArray unsignedText() const;
    // What a signature of the manifest `body` (the bytes before its "[signature]" line) is made over.
    static QByteArray SignedMessage(QByteArrayView body);
    // One [signature] line, without its line end.
    static QByteArray SignatureLine(const ManifestSignature& signature);

    // The entries of one list, in key order.
    std::vector<FileEntry> entries(EntryList list) const;

    qint64 fileCount = 0;         // [files] fcount as read (0 when missing or not a number)
    std::vector<FileEntry> files; // F1..F<fcount> with a non-empty value, in key order
    QList<qint64> ignoredKeys;    // F<n> keys beyond fcount, which the launcher never reads
    std::optional<SelfEntry> self;
    std::vector<RemovedEntry> removed; // R1, R2, ... with a non-empty value, in key order
    ManifestMisc misc;
    bool hasHashes = false; // a [sha256] section is there
    ManifestRelease release;
    QStringList mirrors; // [mirrors] M1, M2, ... in number order: other bases of the update folder
    std::vector<PatchEntry> patches; // [patches] P1, P2, ... in number order
    // The usable patches that rebuild the entry `entryKey` (F<n>).
    std::vector<PatchEntry> patchesFor(const QString& entryKey) const;
    std::vector<ManifestSignature> signatures; // written by text()
    SignatureBlock signature;                  // as read by parse()
};

// Why `folder` cannot be [release] objects (a plain relative folder path ending in "/"), or an empty
// text when it can.
QString ObjectsFolderProblem(const QString& folder);

// The object of an archive or patch whose SHA-256 is `sha256Hex`, below the objects folder `objects`:
// "<objects><first two digits>/<64 digits><suffix>" (suffix ".7z" for archives, ".zst" for patches).
QString ObjectPath(const QString& objects, const QByteArray& sha256Hex, const QString& suffix);

// A time as [release] writes it: YYYY-MM-DDTHH:MM:SSZ, in UTC.
QString ManifestTimeText(const QDateTime& time);
// A time written that way; none for any other text.
std::optional<QDateTime> ParseManifestTime(const QString& text);

// An entry's size field: an integer by the INI rules and not negative. Empty optional otherwise.
std::optional<qint64> ParseEntrySize(const QString& text);

} // namespace orvane
