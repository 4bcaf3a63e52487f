#include "tests/support/test_data.h"
#include "tests/support/testutil.h"
#include "tools/publish/pack/dictionary.h"
#include "tools/publish/pack/sevenzip.h"
#include "tools/publish/pack/sevenzip_library.h"
#include "update/archive/archive_reader.h"
#include "update/archive/unpack.h"
#include "update/crypto/sha256.h"
#include "util/errors.h"
#include "util/unique_fd.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <utility>

namespace orvane::publish {
namespace {

using test::Noise;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// 7zz's answer to `arguments`: its exit code, then its output.
std::pair<int, QString> Run7zz(const QStringList& arguments) {
    QProcess process;
    process.start(QStandardPaths::findExecutable(QStringLiteral("7zz")), arguments);
    if (!process.waitForFinished(60000))
        return {-1, QStringLiteral("7zz did not end")};
    return {process.exitCode(), QString::fromUtf8(process.readAll())};
}

// The value of `key` in 7zz's technical listing of the archive's one item.
QString ListedField(const QString& archive, const QString& key) {
    const auto [code, output] = Run7zz({QStringLiteral("l"), QStringLiteral("-slt"), archive});
    const QString item = output.mid(output.indexOf(QStringLiteral("\n----------\n")));
    for (const QString& line : item.split(u'\n')) {
        if (line.startsWith(key + QStringLiteral(" = ")))
            return line.mid(key.size() + 3);
    }
    return QStringLiteral("<no %1 in exit code %2: %3>").arg(key).arg(code).arg(output);
}

struct ArchiveCase {
    const char* label;
    const char* item;
    QByteArray content;
    int level;
    const char* method; // as 7zz lists it: the dictionary sized to the file; none for an empty file
};

const ArchiveCase ArchiveCases[] = {
    {"Empty", "empty.txt", "", 5, ""},
    {"OneByte", "a", "x", 5, "LZMA2:12"},
    {"PageOfText", "page.txt", QByteArray(4096, 'p'), 5, "LZMA2:12"},
    {"JustAbovePage", "s p a c e s.ini", Noise(4097, 2), 5, "LZMA2:6k"},
    {"Cyrillic", "Привет мир.dat", Noise(100000, 3), 5, "LZMA2:17"},
    {"Accented", "\u00e9t\u00e9 \u00dcber.txt", Noise(5000, 4), 9, "LZMA2:6k"},
    {"OutsideTheBasicPlane", "\U0001F3AE game.bin", Noise(70000, 5), 1, "LZMA2:96k"},
    // larger than a read and than an LZMA2 chunk; the level's dictionary is the cap
    {"LargerThanTheLevelsDictionary", "big.bin", Noise(3 << 20, 6), 1, "LZMA2:18"},
    {"LevelZero", "zero.bin", Noise(100000, 7), 0, "LZMA2:16"},
};

class WrittenArchive : public ::testing::TestWithParam<ArchiveCase> {};

TEST_P(WrittenArchive, ReadsBackThroughSevenZipTheLibraryAndTheLaunchersUnpacker) {
    const ArchiveCase& c = GetParam();
    const QString item = QString::fromUtf8(c.item);
    TempDir dir;
    WriteFile(dir.file("source"), c.content);
    const QString archive = dir.file("a.7z");
    qint64 heard = 0;
    const std::uint32_t crc = PackSingleFile(dir.file("source"), item, archive, c.level,
                                             [&](std::int64_t bytes) { heard += bytes; });
    EXPECT_EQ(CrcText(crc), test::Crc(c.content));
    EXPECT_EQ(heard, c.content.size());
    EXPECT_FALSE(test::Exists(archive + QStringLiteral(".part")));

    const auto [code, output] = Run7zz({QStringLiteral("t"), archive});
    EXPECT_EQ(code, 0) << output.toStdString();
    EXPECT_EQ(ListedField(archive, QStringLiteral("Path")), item);
    EXPECT_EQ(ListedField(archive, QStringLiteral("Size")), QString::number(c.content.size()));
    EXPECT_EQ(ListedField(archive, QStringLiteral("Method")), QString::fromUtf8(c.method));
    EXPECT_EQ(ListedField(archive, QStringLiteral("Attributes")), QStringLiteral("A -rw-r--r--"));
    if (!c.content.isEmpty()) {
        EXPECT_EQ(ListedField(archive, QStringLiteral("CRC")),
                  QString::number(crc, 16).toUpper().rightJustified(8, u'0'));
    }

    ArchiveReader reader(archive);
    const std::optional<ArchiveItemInfo> info = reader.next();
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->name, item);
    EXPECT_EQ(info->kind, ArchiveItemKind::RegularFile);
    EXPECT_EQ(info->size, c.content.size());
    QByteArray content;
    char buffer[65536];
    while (const std::size_t got = reader.read(buffer, sizeof buffer))
        content.append(buffer, qsizetype(got));
    EXPECT_EQ(content, c.content);
    EXPECT_FALSE(reader.next().has_value());

    const UnpackedFile unpacked = UnpackSingleItem(archive, item, c.content.size(), dir.file("unpacked"));
    EXPECT_EQ(unpacked.crc, crc);
    EXPECT_EQ(unpacked.size, c.content.size());
    EXPECT_EQ(ReadFile(dir.file("unpacked")), c.content);
}

INSTANTIATE_TEST_SUITE_P(Items, WrittenArchive, ::testing::ValuesIn(ArchiveCases),
                         [](const auto& info) { return std::string(info.param.label); });

// Both checksums are really there: a changed byte of the packed stream fails the content's CRC-32,
// one of the end header fails the start header's record of it.
TEST(WrittenArchive, ADamagedByteIsFound) {
    TempDir dir;
    const QByteArray content = QByteArray(20000, 'a') + Noise(20000, 8);
    WriteFile(dir.file("source"), content);
    PackSingleFile(dir.file("source"), QStringLiteral("f.bin"), dir.file("good.7z"), 5);
    const QByteArray good = ReadFile(dir.file("good.7z"));
    struct Damage {
        const char* where;
        qsizetype offset;
    };
    for (const Damage d :
         {Damage{"packed stream", good.size() / 2}, Damage{"end header", good.size() - 20}}) {
        SCOPED_TRACE(d.where);
        QByteArray bad = good;
        bad[d.offset] = char(bad[d.offset] ^ 0x10);
        WriteFile(dir.file("bad.7z"), bad);
        EXPECT_NE(Run7zz({QStringLiteral("t"), dir.file("bad.7z")}).first, 0);
        QFile::remove(dir.file("out"));
        EXPECT_THROW(
            UnpackSingleItem(dir.file("bad.7z"), QStringLiteral("f.bin"), content.size(), dir.file("out")),
            Error);
        EXPECT_FALSE(test::Exists(dir.file("out")));
    }
}

// One packer kept from file to file, as each thread of a build keeps it, writes the very archive a
// fresh one writes, whatever came before: other dictionary sizes, an archive too large to be held whole
// (written in pieces and read back for its digest), an empty file. Its digests are of what it wrote.
TEST(WrittenArchive, APackerKeptFromFileToFileWritesWhatAFreshOneWrites) {
    TempDir dir;
    const QByteArray contents[] = {Noise(4096, 11), Noise(3 << 20, 12), QByteArray(), Noise(5000, 13),
                                   Noise(4096, 14)};
    SingleFilePacker kept(5);
    for (std::size_t i = 0; i < std::size(contents); ++i) {
        SCOPED_TRACE(i);
        const QString source = dir.file(QStringLiteral("source%1").arg(i));
        WriteFile(source, contents[i]);
        const QString fresh = dir.file(QStringLiteral("fresh%1.7z").arg(i));
        PackSingleFile(source, QStringLiteral("f.bin"), fresh, 5);
        const QString reused = dir.file(QStringLiteral("kept%1.7z").arg(i));
        UniqueFd out(
            ::open(QFile::encodeName(reused).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        ASSERT_TRUE(out.valid());
        const PackedArchive packed = kept.pack(source, QStringLiteral("f.bin"), out.get(), reused);
        out.reset();
        const QByteArray archive = ReadFile(reused);
        EXPECT_TRUE(archive == ReadFile(fresh)) << "the kept packer's archive differs from a fresh one's";
        EXPECT_EQ(packed.size, contents[i].size());
        EXPECT_EQ(packed.fileSha256, Sha256::of(contents[i]).toHex());
        EXPECT_EQ(packed.archiveSize, archive.size());
        EXPECT_EQ(packed.archiveSha256, Sha256::of(archive).toHex());
        EXPECT_EQ(Run7zz({QStringLiteral("t"), reused}).first, 0);
    }
}

// A file written to while it is read could give an archive of a version that never was: the packer
// looks at its size and time again once it has read it.
TEST(WrittenArchive, AFileChangedWhileItIsPackedIsRefused) {
    struct Change {
        const char* what;
        std::function<void(const QString&)> apply;
    };
    const Change changes[] = {
        {"grown",
         [](const QString& path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::Append));
             ASSERT_EQ(file.write("more"), 4);
         }},
        {"touched",
         [](const QString& path) {
             const timespec times[2] = {{1, 0}, {1, 0}};
             ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
         }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        TempDir dir;
        const QString source = dir.file(QStringLiteral("source"));
        WriteFile(source, Noise(3 << 20, 15)); // read in several chunks
        bool changed = false;
        const auto onBytes = [&](std::int64_t) {
            if (!std::exchange(changed, true))
                change.apply(source);
        };
        EXPECT_THROW(PackSingleFile(source, QStringLiteral("f.bin"), dir.file("a.7z"), 5, onBytes), Error);
        EXPECT_FALSE(test::Exists(dir.file("a.7z")));
        EXPECT_FALSE(test::Exists(dir.file("a.7z.part")));
    }
}

// A missing source raises the system's reason and leaves nothing at the destination.
TEST(WrittenArchive, AMissingSourceLeavesNoArchive) {
    TempDir dir;
    EXPECT_THROW(PackSingleFile(dir.file("none"), QStringLiteral("none"), dir.file("a.7z"), 5), IoError);
    EXPECT_FALSE(test::Exists(dir.file("a.7z")));
    EXPECT_FALSE(test::Exists(dir.file("a.7z.part")));
}

// The writer kept for comparison still makes archives the launcher reads, with the same item.
TEST(LibraryPacker, WritesTheSameItem) {
    TempDir dir;
    const QByteArray content = Noise(9000, 9);
    WriteFile(dir.file("source"), content);
    const std::uint32_t crc =
        PackSingleFileWithLibrary(dir.file("source"), QStringLiteral("Über a.txt"), dir.file("lib.7z"), 5);
    EXPECT_EQ(crc, PackSingleFile(dir.file("source"), QStringLiteral("Über a.txt"), dir.file("own.7z"), 5));
    for (const char* archive : {"lib.7z", "own.7z"}) {
        SCOPED_TRACE(archive);
        const QString out = dir.file(QStringLiteral("out-") + QString::fromUtf8(archive));
        EXPECT_EQ(UnpackSingleItem(dir.file(archive), QStringLiteral("Über a.txt"), content.size(), out).crc,
                  crc);
        EXPECT_EQ(ReadFile(out), content);
    }
    // the library's writer does not size its dictionary to the file
    EXPECT_EQ(ListedField(dir.file("own.7z"), QStringLiteral("Method")), QStringLiteral("LZMA2:12k"));
    EXPECT_NE(ListedField(dir.file("lib.7z"), QStringLiteral("Method")), QStringLiteral("LZMA2:12k"));
}

struct DictionaryCase {
    int level;
    qint64 size;
    qint64 expected;
};

class Dictionary : public ::testing::TestWithParam<DictionaryCase> {};

TEST_P(Dictionary, HoldsTheFileInTwoOrThreeTimesAPowerOfTwo) {
    const DictionaryCase& c = GetParam();
    EXPECT_EQ(PackingDictionary(c.level, c.size), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, Dictionary,
    ::testing::Values(DictionaryCase{5, 0, 4096}, DictionaryCase{5, 4096, 4096},
                      DictionaryCase{5, 4097, 6144}, DictionaryCase{5, 6145, 8192},
                      DictionaryCase{5, 100000, 131072}, DictionaryCase{5, 12 << 20, 12 << 20},
                      DictionaryCase{5, 1LL << 30, 16 << 20}, DictionaryCase{0, 1 << 20, 64 << 10},
                      DictionaryCase{1, 200000, 256 << 10}, DictionaryCase{9, 40 << 20, 48 << 20},
                      DictionaryCase{9, 1LL << 40, 64 << 20}),
    [](const auto& info) {
        return "Level" + std::to_string(info.param.level) + "Size" + std::to_string(info.param.size);
    });

} // namespace
} // namespace orvane::publish
