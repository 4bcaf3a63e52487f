/*
 * Exercises UnpackSingleItem with archives packed by the 7zz command or by the WriteArchive
 * helper. The source and the destination lie in separate temporary folders. Success cases compare
 * the returned size and CRC and the bytes on disk with the content that was packed. Refusal cases
 * catch the Error, compare its text, and check that the destination holds no new or changed file,
 * mostly by taking a Snapshot of the folder. The larger groups are parameterized: a case struct
 * carries the name, the input and the expected result, and one TEST_P body builds the archive,
 * unpacks it and compares.
 */
#include "tests/support/archives.h"
#include "tests/support/child_process.h"
#include "tests/support/testutil.h"
#include "update/archive/sevenzip_headers.h"
#include "update/archive/unpack.h"
#include "update/crypto/crc.h"
#include "util/errors.h"
#include "util/file_ops.h"
#include "util/utf8_locale.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <sys/stat.h>

#include "tests/support/qt_print.h"

using namespace orvane;
using namespace orvane::test;

namespace {

QByteArray Text(int lines) {
    QByteArray data;
    for (int i = 0; i < lines; ++i)
        data += "line " + QByteArray::number(i) + " of a game file that compresses well\n";
    return data;
}

// UpdateCRC32 carries the raw register, so both ends of the standard CRC-32 are supplied here: the
// all-ones start value and the final inversion. Leaving out either would give a value that does
// not match UnpackedFile::crc.
std::uint32_t CrcOf(const QByteArray& data) {
    return ~UpdateCRC32(0xFFFFFFFFu, data.constData(), std::size_t(data.size()));
}

// Everything below `folder`: each name with its kind and content (or link target), so any file left
// behind, written through or changed shows.
QStringList Snapshot(const QString& folder) {
    QStringList entries;
    // Hidden and System matter: without System, Qt leaves out links whose target is missing, and a
    // dangling link at the destination would not be listed. Links to folders are listed but not
    // entered, since FollowSymlinks is not given.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString name = QDir(folder).relativeFilePath(info.filePath());
        // The link test has to come first, because isDir() follows a link: a link to a folder
        // would be listed as a folder and its target would be lost.
        if (info.isSymLink())
            entries << name + QStringLiteral(" -> ") + info.symLinkTarget();
        else if (info.isDir())
            entries << name + u'/';
        else
            entries << name + QStringLiteral(": ") + QString::fromLatin1(ReadFile(info.filePath()).toHex());
    }
    // The iterator promises no order, so two lists of the same folder are comparable only once
    // sorted.
    entries.sort();
    return entries;
}

// The whole folder the archive unpacks to; the destination inside it is `game.dat`.
struct Target {
    // Starts empty, so a test that puts nothing here itself can expect an empty Snapshot after a
    // refusal.
    TempDir dir;
    // Only builds the path. Nothing is created there, which matters because an existing name at
    // the destination is refused with "File exists".
    QString destination() const { return dir.file(QStringLiteral("game.dat")); }
};

// --- the good path

struct MethodCase {
    // Becomes the last part of the test's name, so it must be unique within its suite and hold
    // only letters, digits and underscores, as GoogleTest demands.
    const char* name;
    QStringList switches;
    // GoogleTest finds this by argument-dependent lookup and prints the case by its name in a
    // failure, instead of dumping the bytes of the struct.
    friend void PrintTo(const MethodCase& c, std::ostream* out) { *out << c.name; }
};

class UnpackSingleItemMethod : public ::testing::TestWithParam<MethodCase> {};

TEST_P(UnpackSingleItemMethod, WritesTheItemAndReturnsItsSizeAndCrc) {
    TempDir source;
    Target target;
    // 136,890 bytes of repeating text, so the compressing methods have real work to do and the
    // item is larger than a trivial one.
    const QByteArray content = Text(3000);
    WriteFile(source.file(QStringLiteral("game.dat")), content);
    const QString archive = source.file(QStringLiteral("game.dat.7z"));
    Make7zWithCommand(archive, source.path(), {QStringLiteral("game.dat")}, GetParam().switches);

    // The limit passed is exactly the content's size, so this also checks that the limit is
    // inclusive: an item that fills it to the last byte is still accepted.
    const UnpackedFile written =
        UnpackSingleItem(archive, QStringLiteral("game.dat"), content.size(), target.destination());
    EXPECT_EQ(written.size, content.size());
    EXPECT_EQ(written.crc, CrcOf(content));
    EXPECT_EQ(ReadFile(target.destination()), content);
#ifdef Q_OS_WIN
    // a plain file (Windows has no permission bits to look at)
    EXPECT_EQ(KindAt(target.destination()), NameKind::File);
#else
    // a plain file the owner may rewrite at the next update, and nobody may run or change otherwise
    struct stat info {};
    // lstat looks at the name itself. With stat, a link to a regular file would pass the S_ISREG
    // check below.
    ASSERT_EQ(::lstat(QFile::encodeName(target.destination()).constData(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    // The mask leaves out the read bits of group and others (0044), which may differ with the
    // umask. Modes 0644 and 0640 both give 0600 and pass; 0755 gives 0711 and fails because of its
    // execute bits.
    EXPECT_EQ(info.st_mode & 0733, 0600u);
#endif
}

// A case in this list means that the method, or the filter together with that method, can be read.
// The pairs count: BCJ works with BZip2 here, while Delta with BZip2 stands among the refused
// packings further down.
INSTANTIATE_TEST_SUITE_P(
    Methods, UnpackSingleItemMethod,
    ::testing::Values(MethodCase{"LZMA", {"-m0=LZMA"}}, MethodCase{"LZMA2", {"-m0=LZMA2"}},
                      MethodCase{"PPMd", {"-m0=PPMd"}}, MethodCase{"BCJ", {"-m0=BCJ", "-m1=LZMA"}},
                      MethodCase{"BZip2", {"-m0=BZip2"}}, MethodCase{"Deflate", {"-m0=Deflate"}},
                      MethodCase{"Copy", {"-m0=Copy"}},
                      // the filters read, after the methods they are read with
                      MethodCase{"BcjWithLzma2", {"-m0=LZMA2", "-mf=BCJ"}},
                      MethodCase{"BcjWithCopy", {"-m0=Copy", "-mf=BCJ"}},
                      MethodCase{"BcjWithDeflate", {"-m0=Deflate", "-mf=BCJ"}},
                      MethodCase{"BcjWithBZip2", {"-m0=BZip2", "-mf=BCJ"}},
                      MethodCase{"Bcj2", {"-m0=LZMA2", "-mf=BCJ2"}},
                      MethodCase{"DeltaWithLzma2", {"-m0=LZMA2", "-mf=Delta:4"}},
                      MethodCase{"DeltaWithLzma", {"-m0=LZMA", "-mf=Delta:2"}}),
    [](const auto& info) { return std::string(info.param.name); });

// One item written by WriteArchive, with the name it is asked for by and the way its size is
// bounded. The last two fields have defaults, so that most cases give just a name, an item and its
// content.
struct GoodCase {
    const char* name;
    QString item;
    QByteArray content;
    QString asked = {};            // the entry's file name, when not the item's own
    bool boundByTheHeader = false; // no signed size: the header's declared size bounds it
    friend void PrintTo(const GoodCase& c, std::ostream* out) { *out << c.name; }
};

class UnpackSingleItemWriter : public ::testing::TestWithParam<GoodCase> {};

TEST_P(UnpackSingleItemWriter, WritesTheItemExactly) {
    TempDir work;
    Target target;
    const QString archive = work.file(QStringLiteral("a.7z"));
    WriteArchive(archive, {{GetParam().item, GetParam().content}});
    // Without `asked`, the item is requested by its own name. The third argument is either the
    // exact size or nullopt; the explicit std::optional gives both branches of the conditional a
    // common type, without which it would not compile.
    const UnpackedFile written = UnpackSingleItem(
        archive, GetParam().asked.isEmpty() ? GetParam().item : GetParam().asked,
        GetParam().boundByTheHeader ? std::nullopt : std::optional<qint64>(GetParam().content.size()),
        target.destination());
    EXPECT_EQ(written.size, GetParam().content.size());
    EXPECT_EQ(written.crc, CrcOf(GetParam().content));
    EXPECT_EQ(ReadFile(target.destination()), GetParam().content);
}

// 3 << 20 is 3,145,728 bytes. ExactlyMaxBytes passes that number as the limit, and
// BoundByTheDeclaredSize passes no limit for the same content. The two cases with other case store
// one spelling and ask for another, such as "Game.DAT" asked for as "game.dat".
INSTANTIATE_TEST_SUITE_P(
    Items, UnpackSingleItemWriter,
    ::testing::Values(
        GoodCase{"Empty", QStringLiteral("empty.txt"), QByteArray()},
        GoodCase{"NonAsciiName", QStringLiteral("\u00dcber Stra\u00dfe \u00e9t\u00e9.txt"), "unicode"},
        GoodCase{"NameWithBlanksAndDots", QStringLiteral(" a..b .txt"), "x"},
        // a run of zeros packs to a few hundred bytes; all of it is written when it fits
        GoodCase{"ExactlyMaxBytes", QStringLiteral("zeros.bin"), QByteArray(3 << 20, '\0')},
        GoodCase{"BoundByTheDeclaredSize", QStringLiteral("zeros.bin"), QByteArray(3 << 20, '\0'), {}, true},
        // names compare as on the platform the format comes from
        GoodCase{"NameInOtherCase", QStringLiteral("Game.DAT"), "new", QStringLiteral("game.dat")},
        GoodCase{"NonAsciiNameInOtherCase", QStringLiteral("\u00dcBER.txt"), "x",
                 QStringLiteral("\u00fcber.TXT")}),
    [](const auto& info) { return std::string(info.param.name); });

// Names are read as UTF-8 also in a program started with LC_ALL=C, where the archive library alone
// gives none.
TEST(UnpackSingleItem, ReadsANonAsciiNameInAProgramStartedWithLcAllC) {
    TempDir work;
    Target target;
    const QString name = QStringLiteral("\u00e9t\u00e9.txt");
    WriteFile(work.file(name), "summer");
    const QString archive = work.file(QStringLiteral("a.7z"));
    // Packed before the environment changes, so that 7zz runs under the normal locale and stores
    // the name correctly. Only the reading side is under test with LC_ALL=C.
    Make7zWithCommand(archive, work.path(), {name}, {});

    // The guard has to come before SetLocaleWithUtf8Characters, so that the locale is chosen while
    // LC_ALL=C is in force, as at the start of such a program.
    const LocaleEnvironmentGuard environment({QStringLiteral("LC_ALL=C")});
    SetLocaleWithUtf8Characters();
    // Both live outside the try block so that an Error ends up as a readable message in the
    // expectation below, and the later checks still run on a default UnpackedFile.
    UnpackedFile written;
    QString error;
    try {
        // The limit of 100 is well above the 6 bytes of "summer": it is an upper bound and not a
        // size the item has to match.
        written = UnpackSingleItem(archive, name, 100, target.destination());
    } catch (const Error& e) {
        error = e.message();
    }
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(written.size, 6);
    EXPECT_EQ(ReadFile(target.destination()), QByteArray("summer"));
}

// --- archives packed with what the launcher does not read: refused by name, nothing written

struct PackingCase {
    const char* name;
    QStringList switches;
    // The whole text after the archive's name, compared exactly, including the advice on how to
    // publish instead.
    const char* reason;
    bool twoItems = false; // 7zz then packs the header, behind which the content's coders are listed
    friend void PrintTo(const PackingCase& c, std::ostream* out) { *out << c.name; }
};

class UnpackSingleItemRefusesPacking : public ::testing::TestWithParam<PackingCase> {};

TEST_P(UnpackSingleItemRefusesPacking, NamesTheFilterOrMethod) {
    TempDir source;
    Target target;
    // Both files are written for every case, but other.dat is packed only when the case asks for
    // two items.
    WriteFile(source.file(QStringLiteral("game.dat")), Text(3000));
    WriteFile(source.file(QStringLiteral("other.dat")), Text(30));
    const QString archive = source.file(QStringLiteral("game.dat.7z"));
    QStringList files = {QStringLiteral("game.dat")};
    // An archive with two items would also be refused for its item count. The expected text still
    // names the filter, so this case also fixes the order: the packing is judged before the items
    // are counted.
    if (GetParam().twoItems)
        files << QStringLiteral("other.dat");
    Make7zWithCommand(archive, source.path(), files, GetParam().switches);
    try {
        // 1 << 20 is 1,048,576 bytes, far above the 136,890 of the item, so the size limit cannot
        // be what causes the refusal.
        UnpackSingleItem(archive, QStringLiteral("game.dat"), 1 << 20, target.destination());
        // ADD_FAILURE does not leave the function as FAIL would, so the check of the destination
        // folder after the handler runs in either case.
        ADD_FAILURE() << "no error raised";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Cannot unpack \"%1\": %2")
                                   .arg(QFileInfo(archive).fileName(), QString::fromUtf8(GetParam().reason)));
    }
    // An empty list means that not even an empty or partly written file remains.
    EXPECT_EQ(Snapshot(target.dir.path()), QStringList());
}

// Most cases name a filter or method that is refused by itself. BcjWithPpmd and DeltaWithBZip2 are
// different: each half is read in other combinations, and only the pair is refused, so the text
// names both.
INSTANTIATE_TEST_SUITE_P(
    Packings, UnpackSingleItemRefusesPacking,
    ::testing::Values(
        PackingCase{"Arm64",
                    {"-m0=LZMA2", "-mf=ARM64"},
                    "uses the ARM64 filter, which this launcher cannot read; publish without it"},
        PackingCase{"RiscV",
                    {"-m0=LZMA2", "-mf=RISCV"},
                    "uses the RISC-V filter, which this launcher cannot read; publish without it"},
        PackingCase{"Arm",
                    {"-m0=LZMA2", "-mf=ARM"},
                    "uses the ARM filter, which this launcher cannot read; publish without it"},
        PackingCase{"Armt",
                    {"-m0=LZMA", "-mf=ARMT"},
                    "uses the ARMT filter, which this launcher cannot read; publish without it"},
        PackingCase{"Ppc",
                    {"-m0=LZMA2", "-mf=PPC"},
                    "uses the PPC filter, which this launcher cannot read; publish without it"},
        PackingCase{"Sparc",
                    {"-m0=Copy", "-mf=SPARC"},
                    "uses the SPARC filter, which this launcher cannot read; publish without it"},
        PackingCase{"Ia64",
                    {"-m0=BZip2", "-mf=IA64"},
                    "uses the IA64 filter, which this launcher cannot read; publish without it"},
        PackingCase{"Swap4",
                    {"-m0=Swap4", "-m1=LZMA2"},
                    "uses the Swap4 filter, which this launcher cannot read; publish without it"},
        PackingCase{"Deflate64",
                    {"-m0=Deflate64"},
                    "uses the Deflate64 method, which this launcher cannot read; publish with LZMA2 instead"},
        PackingCase{"BcjWithPpmd",
                    {"-m0=PPMd", "-mf=BCJ"},
                    "uses the BCJ filter with PPMd, which this launcher cannot read; publish without it"},
        PackingCase{"DeltaWithBZip2",
                    {"-m0=BZip2", "-mf=Delta:4"},
                    "uses the Delta filter with BZip2, which this launcher cannot read; publish without it"},
        PackingCase{"Arm64BehindAPackedHeader",
                    {"-m0=LZMA2", "-mf=ARM64"},
                    "uses the ARM64 filter, which this launcher cannot read; publish without it",
                    true}),
    [](const auto& info) { return std::string(info.param.name); });

// An ID that 7-Zip does not write either is named as it is stored.
TEST(UnpackSingleItem, NamesAnUnknownMethodByItsId) {
    TempDir source;
    Target target;
    WriteFile(source.file(QStringLiteral("game.dat")), "stored");
    const QString archive = source.file(QStringLiteral("game.dat.7z"));
    // Header packing is switched off so that the coder's ID stands in the file as plain bytes,
    // where the replacement below can find it.
    Make7zWithCommand(archive, source.path(), {QStringLiteral("game.dat")},
                      {QStringLiteral("-m0=Copy"), QStringLiteral("-mhc=off")});
    // the folder: one folder, not external, one coder with a 1-byte ID, that ID (Copy)
    QByteArray bytes = ReadFile(archive);
    // The length is given explicitly because the pattern contains zero bytes, at which a plain C
    // string would end.
    const QByteArray copyFolder("\x0B\x01\x00\x01\x01\x00", 6);
    // With exactly one match, the replacement changes the coder's ID and nothing else. A second
    // match in the data or header would damage another part and could cause a different error.
    ASSERT_EQ(bytes.count(copyFolder), 1);
    // Changes the ID from 00 to 42, the same hexadecimal digits the message is expected to show.
    // The header's stored checksum is not recomputed, so the method has to be named although that
    // checksum no longer matches.
    bytes.replace(copyFolder, QByteArray("\x0B\x01\x00\x01\x01\x42", 6));
    WriteFile(archive, bytes);
    try {
        UnpackSingleItem(archive, QStringLiteral("game.dat"), 100, target.destination());
        ADD_FAILURE() << "no error raised";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().endsWith(QStringLiteral(": uses an unknown method (ID 42), which this "
                                                        "launcher cannot read; publish with LZMA2 instead")))
            << e.what();
    }
    EXPECT_EQ(Snapshot(target.dir.path()), QStringList());
}

// --- everything else is refused, and the destination folder is left exactly as it was

struct HostileCase {
    const char* name;
    // Writes the archive, or leaves it absent for the missing-archive case. It also gets the work
    // folder, for source files. Lambdas used here must not capture anything, since they are stored
    // as plain function pointers.
    void (*make)(const QString& archive, const TempDir& work);
    const char* reason;                                                   // part of the message
    void (*prepare)(const Target& target, const TempDir& work) = nullptr; // what lies at the destination
    // 1,048,576 bytes unless the case sets its own. The text "more than 1048576" expected for the
    // 64 MiB item comes from this default.
    qint64 maxBytes = 1 << 20;
    friend void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }
};

class UnpackSingleItemRefuses : public ::testing::TestWithParam<HostileCase> {};

TEST_P(UnpackSingleItemRefuses, RaisesAndLeavesNothingAtTheDestination) {
    const HostileCase& c = GetParam();
    TempDir work;
    Target target;
    const QString archive = work.file(QStringLiteral("bad.7z"));
    c.make(archive, work);
    if (c.prepare != nullptr)
        c.prepare(target, work);
    // GTEST_SKIP inside `make` or `prepare` returns from that function alone. Without this check
    // the test would carry on with no archive or no link and report a misleading failure.
    if (IsSkipped()) // a link the case needs could not be made
        return;
    // Taken after `prepare`, so whatever the case put at the destination belongs to the expected
    // state: an "old" game.dat must still be there with the same bytes.
    const QStringList targetBefore = Snapshot(target.dir.path());
    // The work folder is watched as well, since the link cases point from the destination into it.
    // Writing through such a link would show here and not in the target's own list.
    const QStringList workBefore = Snapshot(work.path());
    try {
        UnpackSingleItem(archive, QStringLiteral("game.dat"), c.maxBytes, target.destination());
        ADD_FAILURE() << "no error raised";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.reason))) << e.what();
    }
    EXPECT_EQ(Snapshot(target.dir.path()), targetBefore);
    EXPECT_EQ(Snapshot(work.path()), workBefore);
}

void Writer(const QString& archive, const QList<ArchiveItem>& items) {
    WriteArchive(archive, items);
}

// 7zz packs the named entries of `work`, which are made by `make` first.
void Command(const QString& archive, const TempDir& work, const QStringList& names,
             const QStringList& switches = {}) {
    Make7zWithCommand(archive, work.path(), names, switches);
}

// A 7z file keeps its header, with the list of items, at the end and points to it from the start.
// Cutting the file in half therefore removes the header and part of the data.
void Truncated(const QString& archive, const TempDir& work) {
    WriteFile(work.file(QStringLiteral("game.dat")), Text(3000));
    Command(archive, work, {QStringLiteral("game.dat")}, {QStringLiteral("-m0=LZMA2")});
    const QByteArray bytes = ReadFile(archive);
    WriteFile(archive, bytes.left(bytes.size() / 2));
}

void DamagedData(const QString& archive, const TempDir& work) {
    // stored without compression, so a flipped byte reaches the item's CRC check
    WriteFile(work.file(QStringLiteral("game.dat")), Text(300));
    Command(archive, work, {QStringLiteral("game.dat")}, {QStringLiteral("-m0=Copy")});
    QByteArray bytes = ReadFile(archive);
    // The data of a 7z file starts after its 32-byte start header, so byte 100 is byte 68 of the
    // stored text, well inside its 13,390 bytes. The XOR with a value other than zero is sure to
    // change it.
    bytes[100] = char(bytes[100] ^ 0x55);
    WriteFile(archive, bytes);
}

// The wanted file is present under its right name; the second item alone is the reason to refuse.
// Its name starts with the wanted one, so a comparison by prefix would not tell them apart.
void TwoFiles(const QString& archive, const TempDir& work) {
    WriteFile(work.file(QStringLiteral("game.dat")), "new");
    WriteFile(work.file(QStringLiteral("game.dat.extra")), "more");
    Command(archive, work, {QStringLiteral("game.dat"), QStringLiteral("game.dat.extra")});
}

void OtherName(const QString& archive, const TempDir& work) {
    WriteFile(work.file(QStringLiteral("other.dat")), "new");
    Command(archive, work, {QStringLiteral("other.dat")});
}

// The last part of the stored name fits, but the folder in front of it does not: the whole name is
// compared, not just the file name.
void InAFolder(const QString& archive, const TempDir& work) {
    WriteFile(work.file(QStringLiteral("sub/game.dat")), "new");
    Command(archive, work, {QStringLiteral("sub/game.dat")});
}

// The link is made in a subfolder, and -snl tells 7zz to store the link itself. Where links cannot
// be made, the case is skipped before any archive exists, and the test body notices that through
// IsSkipped.
void SymlinkItem(const QString& archive, const TempDir& work) {
    QDir().mkpath(work.file(QStringLiteral("src")));
    if (!MakeSymbolicLink(QStringLiteral("/etc/passwd"), work.file(QStringLiteral("src/game.dat"))))
        GTEST_SKIP() << NoSymbolicLinks;
    Make7zWithCommand(archive, work.file(QStringLiteral("src")), {QStringLiteral("game.dat")},
                      {QStringLiteral("-snl")});
}

// A folder that bears the wanted file's name and has nothing in it, so the archive has a single
// item and its kind is what gets it refused.
void FolderItem(const QString& archive, const TempDir& work) {
    QDir().mkpath(work.file(QStringLiteral("src/game.dat")));
    Make7zWithCommand(archive, work.file(QStringLiteral("src")), {QStringLiteral("game.dat")}, {});
}

// 64 << 20 is 67,108,864 bytes, 64 times the default limit, yet the archive is tiny. The refusal
// therefore has to come from the unpacked size and not from the size of the archive.
void Zeros(const QString& archive, const TempDir& work) {
    QDir().mkpath(work.file(QStringLiteral("src")));
    WriteFile(work.file(QStringLiteral("src/game.dat")), QByteArray(64 << 20, '\0'));
    Make7zWithCommand(archive, work.file(QStringLiteral("src")), {QStringLiteral("game.dat")},
                      {QStringLiteral("-m0=LZMA2")});
    // Snapshot turns each regular file into hex. If this one stayed, both lists of the work folder
    // would hold over 134 million characters for it.
    QFile::remove(work.file(QStringLiteral("src/game.dat")));
}

void Encrypted(const QString& archive, const TempDir& work) {
    WriteFile(work.file(QStringLiteral("game.dat")), "secret content");
    Command(archive, work, {QStringLiteral("game.dat")}, {QStringLiteral("-psecret")});
}

// -mhe=on encrypts the header too, so here even the item's name is out of reach, while the case
// above leaves the names readable and encrypts just the content.
void EncryptedNames(const QString& archive, const TempDir& work) {
    WriteFile(work.file(QStringLiteral("game.dat")), "secret content");
    Command(archive, work, {QStringLiteral("game.dat")},
            {QStringLiteral("-psecret"), QStringLiteral("-mhe=on")});
}

// Holds what the caller asks for, so in the cases that use it the only reason to refuse is what
// lies at the destination.
void GoodArchive(const QString& archive, const TempDir&) {
    WriteArchive(archive, {{QStringLiteral("game.dat"), "new"}});
}

// The order of the checks shows in the expected texts. OtherNameFirst has two items but must
// report "instead of", so the first item's name is judged before a second one is looked for.
// SecondItemWriter has the right name first and must report the count.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnpackSingleItemRefuses,
    ::testing::Values(
        // what the archive holds
        HostileCase{"SecondItemWriter",
                    [](const QString& a, const TempDir&) {
                        Writer(a, {{QStringLiteral("game.dat"), "new"}, {QStringLiteral("extra.dat"), "x"}});
                    },
                    "more than one item"},
        HostileCase{"SecondItemCommand", &TwoFiles, "more than one item"},
        HostileCase{
            "SecondItemIsAFolder",
            [](const QString& a, const TempDir&) {
                Writer(a, {{QStringLiteral("game.dat"), "new"}, {QStringLiteral("sub"), {}, {}, true}});
            },
            "more than one item"},
        HostileCase{"OtherNameCommand", &OtherName, "holds \"other.dat\" instead of \"game.dat\""},
        HostileCase{"OtherNameFirst",
                    [](const QString& a, const TempDir&) {
                        Writer(a, {{QStringLiteral("other.dat"), "x"}, {QStringLiteral("game.dat"), "new"}});
                    },
                    "instead of"},
        HostileCase{"FolderQualifiedCommand", &InAFolder, "instead of"},
        HostileCase{"FolderQualifiedWriter",
                    [](const QString& a, const TempDir&) {
                        Writer(a, {{QStringLiteral("sub/game.dat"), "new"}});
                    },
                    "instead of"},
        HostileCase{"ParentQualified",
                    [](const QString& a, const TempDir&) {
                        Writer(a, {{QStringLiteral("../game.dat"), "new"}});
                    },
                    "instead of"},
        HostileCase{"SymlinkItemCommand", &SymlinkItem, "is a link"},
        HostileCase{"SymlinkItemWriter",
                    [](const QString& a, const TempDir&) {
                        Writer(a, {{QStringLiteral("game.dat"), {}, QStringLiteral("/etc/passwd")}});
                    },
                    "is a link"},
        HostileCase{"FolderItemCommand", &FolderItem, "is a folder"},
        HostileCase{"FolderItemWriter",
                    [](const QString& a, const TempDir&) {
                        Writer(a, {{QStringLiteral("game.dat"), {}, {}, true}});
                    },
                    "is a folder"},
        HostileCase{"NoItem", [](const QString& a, const TempDir&) { Writer(a, {}); }, "holds no item"},
        HostileCase{"ZerosBeyondMaxBytesCommand", &Zeros, "more than 1048576"},
        HostileCase{"ZerosBeyondMaxBytesWriter",
                    [](const QString& a, const TempDir&) {
                        // The item has 3,145,728 bytes and the limit is one less, 3,145,727.
                        // Together with ExactlyMaxBytes above, this pins the boundary from both
                        // sides.
                        Writer(a, {{QStringLiteral("game.dat"), QByteArray(3 << 20, '\0')}});
                    },
                    "more than 3145727", nullptr, (3 << 20) - 1},
        HostileCase{"Encrypted", &Encrypted, "Cannot unpack"},
        HostileCase{"EncryptedNames", &EncryptedNames, "Cannot unpack"},
        // what the file is
        HostileCase{"NotAnArchive",
                    [](const QString& a, const TempDir&) {
                        WriteFile(a, "<html><body><h1>404 Not Found</h1></body></html>");
                    },
                    "Cannot unpack"},
        HostileCase{"MissingArchive", [](const QString&, const TempDir&) {}, "Cannot unpack"},
        HostileCase{"Truncated", &Truncated, "Cannot unpack"},
        HostileCase{"DamagedData", &DamagedData, "Cannot unpack"},
        // what lies at the destination
        HostileCase{"DestinationExists", &GoodArchive, "File exists",
                    [](const Target& t, const TempDir&) { WriteFile(t.destination(), "old"); }},
        HostileCase{"DestinationIsSymlink", &GoodArchive, "File exists",
                    [](const Target& t, const TempDir& w) {
                        // The link's target lies in the work folder, whose snapshot holds its
                        // bytes: writing through the link would change "not yours" and fail the
                        // last comparison.
                        WriteFile(w.file(QStringLiteral("outside")), "not yours");
                        if (!MakeSymbolicLink(w.file(QStringLiteral("outside")), t.destination()))
                            GTEST_SKIP() << NoSymbolicLinks;
                    }},
        HostileCase{"DestinationIsDanglingSymlink", &GoodArchive, "File exists",
                    [](const Target& t, const TempDir& w) {
                        // The target does not exist. Opening the destination in a way that follows
                        // links would create it, and the new name would then appear in the work
                        // folder's snapshot.
                        if (!MakeSymbolicLink(w.file(QStringLiteral("created-through-the-link")),
                                              t.destination()))
                            GTEST_SKIP() << NoSymbolicLinks;
                    }},
        HostileCase{"DestinationIsFolder", &GoodArchive, "File exists",
                    [](const Target& t, const TempDir&) { QDir().mkpath(t.destination()); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UnpackSingleItem, ARaisedStopEndsWithAnErrorAndRemovesTheFile) {
    TempDir work;
    Target target;
    const QString archive = work.file(QStringLiteral("a.7z"));
    WriteArchive(archive, {{QStringLiteral("game.dat"), Text(100)}});
    // Set before the call, so the result does not depend on timing: the stop has to be noticed
    // even though nothing raises it while the unpack runs.
    const std::atomic<bool> stop{true};
    EXPECT_THROW(UnpackSingleItem(archive, QStringLiteral("game.dat"), 1 << 20, target.destination(), &stop),
                 Error);
    EXPECT_TRUE(Snapshot(target.dir.path()).isEmpty());
}

TEST(UnpackSingleItem, RefusesAnItemNameWithAFolderPart) {
    TempDir work;
    Target target;
    const QString archive = work.file(QStringLiteral("a.7z"));
    WriteArchive(archive, {{QStringLiteral("sub/game.dat"), "new"}});
    // The first name is exactly what the archive holds, so a plain comparison would accept it. It
    // has to be refused for its folder part, as the backslash form is, and the empty name is
    // refused too.
    for (const QString& name : {QStringLiteral("sub/game.dat"), QStringLiteral("sub\\game.dat"), QString()})
        EXPECT_THROW(UnpackSingleItem(archive, name, 100, target.destination()), Error) << name.toStdString();
    EXPECT_TRUE(Snapshot(target.dir.path()).isEmpty());
}

TEST(UnpackSingleItem, MessageNamesTheArchiveAndTheReason) {
    TempDir work;
    Target target;
    const QString archive = work.file(QStringLiteral("a.7z"));
    WriteArchive(archive, {{QStringLiteral("other.dat"), "new"}});
    try {
        UnpackSingleItem(archive, QStringLiteral("game.dat"), 100, target.destination());
        FAIL() << "no error raised";
    } catch (const Error& error) {
        // Compares the complete text, where the refusal cases above look for a part of it. The
        // archive appears by its file name, without the temporary folder's path.
        EXPECT_EQ(error.message(),
                  QStringLiteral("Cannot unpack \"%1\": it holds \"other.dat\" instead of \"game.dat\"")
                      .arg(QFileInfo(archive).fileName()));
    }
}

// --- a damaged LZMA2 end mark

struct EndMarkCase {
    const char* name;
    QStringList switches;
    int lines;      // of Text(): past 4 MiB and packed in blocks, the item is a case for our block decoder
    char writtenAs; // over the end mark, the stream's last byte
    friend void PrintTo(const EndMarkCase& c, std::ostream* out) { *out << c.name; }
};

class UnpackSingleItemEndMark : public ::testing::TestWithParam<EndMarkCase> {};

// The content decodes right and its CRC-32 matches; only the mark after it is wrong, and 7-Zip calls that
// a data error.
TEST_P(UnpackSingleItemEndMark, IsDamagedDataAsSevenZipSays) {
    TempDir source;
    Target target;
    const QByteArray content = Text(GetParam().lines);
    WriteFile(source.file(QStringLiteral("game.dat")), content);
    const QString archive = source.file(QStringLiteral("game.dat.7z"));
    Make7zWithCommand(archive, source.path(), {QStringLiteral("game.dat")}, GetParam().switches);
    QByteArray bytes = ReadFile(archive);
    std::optional<SevenZipSingleStream> stream;
    {
        // The block closes the file before it is written again below.
        QFile file(archive);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        stream = ReadSevenZipLzma2Stream(file);
    }
    // Stops the test here when no LZMA2 stream was found, since the lines below read through the
    // optional.
    ASSERT_TRUE(stream);
    // The index of the stream's last byte: with an offset of 32 and a packed size of 100, the
    // stream covers bytes 32 to 131, and the mark is byte 131.
    const qsizetype end = qsizetype(stream->offset + stream->packedSize) - 1;
    // An LZMA2 stream ends with a zero byte. Checking it first proves that the position is right;
    // otherwise the change could land in the data and fail for another reason.
    ASSERT_EQ(bytes[end], '\0');
    bytes[end] = GetParam().writtenAs;
    WriteFile(archive, bytes);

    // 7zz's own test of the archive ends with an error status (-1 would be 7zz not started)
    EXPECT_GT(RunCommand(QStringLiteral("7zz"),
                         {QStringLiteral("t"), QStringLiteral("-bso0"), QStringLiteral("-bsp0"), archive}),
              0);

    try {
        UnpackSingleItem(archive, QStringLiteral("game.dat"), content.size(), target.destination());
        FAIL() << "no error raised";
    } catch (const Error& error) {
        EXPECT_EQ(error.message(),
                  QStringLiteral("Cannot unpack \"game.dat.7z\": damaged or truncated data"));
    }
    // By the time the end mark is read, all of the content may have been written. The file must be
    // gone all the same, although its bytes were right.
    EXPECT_FALSE(QFileInfo::exists(target.destination()));
}

// In LZMA2 the values 1 and 2 would open a stored chunk and those from 0x80 an LZMA chunk, so the
// decoder is told that more data follows where the stream ends. StreamInBlocks has 5,168,890 bytes
// in blocks of 1 MiB, which makes five blocks and takes it past the 4 MiB named above.
INSTANTIATE_TEST_SUITE_P(
    Streams, UnpackSingleItemEndMark,
    ::testing::Values(EndMarkCase{"StoredChunkControl", {"-m0=LZMA2"}, 3000, '\x01'},
                      EndMarkCase{"LzmaChunkControl", {"-m0=LZMA2"}, 3000, '\x80'},
                      EndMarkCase{"AllBitsSet", {"-m0=LZMA2"}, 3000, '\xFF'},
                      EndMarkCase{"AfterBcj", {"-m0=LZMA2", "-mf=BCJ"}, 3000, '\x01'},
                      EndMarkCase{"AfterDelta", {"-m0=LZMA2", "-mf=Delta:4"}, 3000, '\x02'},
                      EndMarkCase{"StreamInBlocks", {"-m0=LZMA2:d=1m:c=1m", "-mmt=2"}, 110000, '\x01'}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
