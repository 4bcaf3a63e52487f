/*
 * Feeds small manifest texts to Manifest::parse and compares the parsed fields, then writes
 * manifests with text() and parses them again. The table-driven tests cover which list an entry
 * joins and how its fields are split; the single tests at the end cover the [self], [misc],
 * [patches] and [removed] sections and the writer. Bad entries are expected to stay in the parsed
 * result with a reason in their problem field, so many checks pair usable() with that text. Each
 * test builds its own Manifest from literals, so the tests share no state and can run in any
 * order.
 */
#include "update/manifest/manifest.h"

#include <gtest/gtest.h>

#include "tests/support/qt_print.h"

using namespace orvane;

namespace {

// Reduces entries to their raw value text and keeps their order, so one comparison checks both
// which entries came and in what order.
QStringList Values(const std::vector<FileEntry>& entries) {
    QStringList values;
    for (const FileEntry& entry : entries)
        values << entry.value;
    return values;
}

// The last two members hold the raw values expected in each list, in entry order; an empty list
// means that no entry may appear there.
struct ListCase {
    const char* name;
    QByteArray manifest;
    QStringList startup;
    QStringList fullCheck;
};

class ManifestLists : public ::testing::TestWithParam<ListCase> {};

// Both lists are compared in every case, so an entry that lands in the wrong one, or in both, is
// caught.
TEST_P(ManifestLists, EntriesGoToTheListTheirLastCharacterNames) {
    const Manifest manifest = Manifest::parse(GetParam().manifest);
    EXPECT_EQ(Values(manifest.entries(EntryList::Startup)), GetParam().startup);
    EXPECT_EQ(Values(manifest.entries(EntryList::FullCheck)), GetParam().fullCheck);
}

// CountHex: 0x3 is 3, so F1 to F3 are read and F4 is beyond the count. DecidedByLastCharacter:
// section and key names match in any case, but the list letter does not, so C and N put an entry
// in neither list; F4's trailing spaces are gone before its last character is judged.
// HugeCountStaysFast: the count is 2147483647 and F2000000000 is within it, so a reader that tried
// each number in turn would need two billion lookups for two entries.
INSTANTIATE_TEST_SUITE_P(
    Cases, ManifestLists,
    ::testing::Values(ListCase{"Empty", QByteArray(), {}, {}},
                      ListCase{"NoFilesSection", "[self]\nIAM=a|1|2\n", {}, {}},
                      ListCase{"HtmlPage", "<html><body>404 Not Found</body></html>\n", {}, {}},
                      ListCase{"CountZero", "[files]\nfcount=0\nF1=a|1|1|c\n", {}, {}},
                      ListCase{"CountNegative", "[files]\nfcount=-1\nF1=a|1|1|c\n", {}, {}},
                      ListCase{"CountNotANumber", "[files]\nfcount=abc\nF1=a|1|1|c\n", {}, {}},
                      ListCase{"CountHex",
                               "[files]\nfcount=0x3\nF1=a|1|1|c\nF2=b|1|1|n\nF3=c|1|1|c\nF4=d|1|1|c\n",
                               {"a|1|1|c", "c|1|1|c"},
                               {"b|1|1|n"}},
                      ListCase{"MissingKeysSkippedInNumberOrder",
                               "[files]\nfcount=3\nF3=c|1|1|c\nF1=a|1|1|c\nF4=d|1|1|c\n",
                               {"a|1|1|c", "c|1|1|c"},
                               {}},
                      ListCase{"EmptyValueSkipped", "[files]\nfcount=2\nF1=\nF2=b|1|1|c\n", {"b|1|1|c"}, {}},
                      ListCase{
                          "DecidedByLastCharacter",
                          "[FILES]\nFCOUNT=5\nf1=a|1|1|C\nF2=b|1|1|\nF3=c|1|1|xc\nF4=d|1|1|n  \nF5=e|1|1|N\n",
                          {"c|1|1|xc"},
                          {"d|1|1|n"}},
                      ListCase{"LeadingZeroKeyIsAnotherKey", "[files]\nfcount=1\nF01=a|1|1|c\n", {}, {}},
                      ListCase{"HugeCountStaysFast",
                               "[files]\nfcount=0x7fffffff\nF1=a|1|1|c\nF2000000000=z|1|1|c\n",
                               {"a|1|1|c", "z|1|1|c"},
                               {}}),
    [](const auto& info) { return std::string(info.param.name); });

// What one entry's raw value must parse to. The crc is compared as text, not as a number, and size
// is 0 in each row that is not usable.
struct EntryCase {
    const char* name;
    const char* value;
    const char* path;
    const char* crc;
    qint64 size;
    bool usable;
};

class ManifestEntry : public ::testing::TestWithParam<EntryCase> {};

// The value becomes the single entry F1, so files.front() is the entry under test. The size is
// asserted first because front() on an empty vector is undefined, and it also shows that a bad
// entry is kept rather than dropped.
TEST_P(ManifestEntry, FieldsCountFromTheEndAndABadEntryCarriesItsReason) {
    const EntryCase& c = GetParam();
    const Manifest manifest = Manifest::parse(QByteArray("[files]\nfcount=1\nF1=") + c.value + "\n");
    ASSERT_EQ(manifest.files.size(), 1u);
    const FileEntry& entry = manifest.files.front();
    EXPECT_EQ(entry.path, QString::fromUtf8(c.path));
    EXPECT_EQ(entry.crc, QString::fromUtf8(c.crc));
    EXPECT_EQ(entry.size, c.size);
    EXPECT_EQ(entry.usable(), c.usable) << entry.problem.toStdString();
    // A problem text and usable() must exclude each other: a usable entry has no reason, an
    // unusable one must have one.
    EXPECT_EQ(entry.problem.isEmpty(), c.usable);
}

// Counted from the end, x|a.dat|1|2|c gives list c, size 2, crc 1 and path a.dat, and x is left
// over. In a.dat|1||c the empty field does not count, which leaves three fields and the same
// outcome as TooFewFields: no path and no crc. A bad size or a bad path still leaves path and crc
// filled in, but the size stays 0 even where the text says 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, ManifestEntry,
    ::testing::Values(EntryCase{"Plain", "system\\l2.exe|3421780262|2048|c", "system\\l2.exe", "3421780262",
                                2048, true},
                      EntryCase{"HexSize", "a.dat|1|0x10|n", "a.dat", "1", 16, true},
                      EntryCase{"ExtraLeadingFieldIgnored", "x|a.dat|1|2|c", "a.dat", "1", 2, true},
                      EntryCase{"EmptyFieldShiftsTheRest", "a.dat|1||c", "", "", 0, false},
                      EntryCase{"TooFewFields", "a.dat|1|c", "", "", 0, false},
                      EntryCase{"SizeNotANumber", "a.dat|1|abc|c", "a.dat", "1", 0, false},
                      EntryCase{"NegativeSize", "a.dat|1|-1|c", "a.dat", "1", 0, false},
                      EntryCase{"ParentFolder", "..\\a.dat|1|2|c", "..\\a.dat", "1", 0, false},
                      EntryCase{"Absolute", "C:\\a.dat|1|2|c", "C:\\a.dat", "1", 0, false},
                      EntryCase{"RootedPath", "\\a.dat|1|2|c", "\\a.dat", "1", 0, false},
                      // the game folder itself, or a folder in it, is no file to update
                      EntryCase{"CurrentFolder", ".\\|1|2|c", ".\\", "1", 0, false},
                      EntryCase{"FolderPath", "system\\|1|2|c", "system\\", "1", 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Manifest, SelfAndMiscSections) {
    // ModifyHost is present here with an empty value, which counts as a yes; the second manifest
    // lacks the key, which counts as a no.
    const Manifest manifest =
        Manifest::parse("[self]\nIAM=orvane|3421780262|2048\n[misc]\nServer=10.0.0.5\nModifyHost=\n");
    // Stops the test before the optional is dereferenced below.
    ASSERT_TRUE(manifest.self);
    EXPECT_EQ(manifest.self->name, QStringLiteral("orvane"));
    EXPECT_EQ(manifest.self->crc, QStringLiteral("3421780262"));
    EXPECT_EQ(manifest.self->size, 2048);
    EXPECT_TRUE(manifest.self->usable());
    EXPECT_EQ(manifest.misc.serverAddress(), QStringLiteral("10.0.0.5"));
    EXPECT_TRUE(manifest.misc.modifiesHosts()) << "only exactly \"0\" leaves the hosts file alone";

    // Two fields instead of three: the self entry exists but is not usable. Without a [misc]
    // section the server address falls back to the loopback address.
    const Manifest plain = Manifest::parse("[self]\nIAM=a|1\n");
    ASSERT_TRUE(plain.self);
    EXPECT_FALSE(plain.self->usable());
    EXPECT_EQ(plain.misc.serverAddress(), QStringLiteral("127.0.0.1"));
    EXPECT_FALSE(plain.misc.modifiesHosts());
}

// The writer and the reader agree, also on names a format string would take for place markers.
TEST(Manifest, WrittenTextReadsBackAndKeysBeyondTheCountAreNamed) {
    // Only the parsed fields are set, not the raw value, so the written line has to be put
    // together from path, crc, size and list.
    Manifest manifest;
    FileEntry entry;
    entry.path = QStringLiteral("system\\Wörld %1 Pack.dat");
    entry.crc = QStringLiteral("7");
    entry.size = 9;
    entry.list = EntryList::FullCheck;
    manifest.files.push_back(entry);
    // The 2 is the size that ends the IAM line; the 3 after it does not appear in the written
    // text.
    manifest.self = SelfEntry{{}, QStringLiteral("orvane"), QStringLiteral("1"), 2, 3, {}, {}, {}};
    manifest.misc.modifyHost = QStringLiteral("1");
    const QByteArray text = manifest.text();
    // Lines end in CRLF, the path is written as UTF-8, and FullCheck becomes the letter n. No
    // Server line appears because none was set, and the reader must then leave misc.server unset
    // as well.
    EXPECT_EQ(text, QStringLiteral("[files]\r\nfcount=1\r\nF1=system\\Wörld %1 Pack.dat|7|9|n\r\n[self]\r\n"
                                   "IAM=orvane|1|2\r\n[misc]\r\nModifyHost=1\r\n")
                        .toUtf8());
    const Manifest read = Manifest::parse(text);
    ASSERT_EQ(read.files.size(), 1u);
    EXPECT_EQ(read.files[0].path, entry.path);
    EXPECT_EQ(read.files[0].list, EntryList::FullCheck);
    EXPECT_FALSE(read.misc.server);
    EXPECT_EQ(read.text(), text);

    // F3 lies beyond the count of 1 and is reported by its number; the absent F2 is not reported.
    EXPECT_EQ(Manifest::parse("[files]\nfcount=1\nF1=a|1|1|c\nF3=b|1|1|c\n").ignoredKeys, QList<qint64>{3});
}

// [patches]: a line the launcher can use names an entry, two hashes, a size and a plain relative path
// of the update folder; anything else carries its reason and is never used. The writer's lines read back.
TEST(Manifest, PatchLinesAreReadStrictlyAndWrittenBack) {
    // 64 characters is the length of a SHA-256 in hex, and a and b are both valid lowercase
    // digits. Two different values let the checks below tell the source hash from the patch's own.
    const QByteArray a(64, 'a');
    const QByteArray b(64, 'b');
    struct Case {
        QByteArray value;
        bool usable;
    };
    // The entry key must be spelled exactly, so F02 and f2 fail, and a hash in capitals fails too.
    // Spaces and non-ASCII letters are allowed in a path, while backslashes, empty or dot
    // segments, a scheme, a query and percent escapes are not.
    const Case cases[] = {
        {"F2|" + a + "|120|" + b + "|patches/F2-1.zst", true},
        {"F2|" + a + "|120|" + b + "|patches/sub folder/Wörld.zst", true},
        {"F02|" + a + "|120|" + b + "|p.zst", false},
        {"f2|" + a + "|120|" + b + "|p.zst", false},
        {"F2|" + a + "|-1|" + b + "|p.zst", false},
        {"F2|" + a.toUpper() + "|120|" + b + "|p.zst", false},
        {"F2|" + a + "|120|" + b, false},
        {"F2|" + a + "|120|" + b + "|../updates.lst", false},
        {"F2|" + a + "|120|" + b + "|/etc/passwd", false},
        {"F2|" + a + "|120|" + b + "|patches//p.zst", false},
        {"F2|" + a + "|120|" + b + "|patches\\p.zst", false},
        {"F2|" + a + "|120|" + b + "|http://elsewhere.example/p.zst", false},
        {"F2|" + a + "|120|" + b + "|p.zst?x=1", false},
        {"F2|" + a + "|120|" + b + "|%2e%2e/p.zst", false},
        {"F2|" + a + "|120|" + b + "|./p.zst", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        const Manifest manifest = Manifest::parse("[patches]\nP1=" + c.value + "\n");
        // A refused line still takes its place in patches with its problem; patchesFor() is what
        // filters it out.
        ASSERT_EQ(manifest.patches.size(), 1u);
        EXPECT_EQ(manifest.patches[0].usable(), c.usable) << manifest.patches[0].problem.toStdString();
        EXPECT_EQ(manifest.patchesFor(QStringLiteral("F2")).size(), c.usable ? 1u : 0u);
    }

    // Keys are ordered by number: sorted as text, P10 would come before P2. The empty P1 is
    // skipped, which leaves two patches.
    const Manifest read = Manifest::parse("[patches]\nP2=F1|" + a + "|7|" + b + "|x/one.zst\nP10=F1|" + b +
                                          "|8|" + a + "|x/two.zst\nP1=\n");
    ASSERT_EQ(read.patches.size(), 2u);
    EXPECT_EQ(read.patches[0].path, QStringLiteral("x/one.zst"));
    EXPECT_EQ(read.patches[1].size, 8);
    EXPECT_EQ(read.patches[1].sourceSha256, b);
    // The writer numbers the lines afresh, so P2 and P10 come back as P1 and P2, and a second
    // round of writing changes nothing.
    const Manifest again = Manifest::parse(read.text());
    ASSERT_EQ(again.patches.size(), 2u);
    EXPECT_EQ(again.patches[0].key(), QStringLiteral("P1"));
    EXPECT_EQ(again.patches[1].path, QStringLiteral("x/two.zst"));
    EXPECT_EQ(again.text(), read.text());
}

// [removed]: entries read in key order whatever the keys' case; one that is not exactly path|crc, that
// leads out of the game folder or names a folder carries its problem, and the writer puts the section
// before [misc].
TEST(Manifest, RemovedEntriesAreReadAndWritten) {
    // Nine keys go in and seven entries come out: the empty R8 and the key X, which is no R
    // number, are skipped without a problem. R2 stands before r1 in the text, so the order must
    // come from the numbers.
    const Manifest manifest =
        Manifest::parse("[removed]\nR2=maps\\old.map|123\nr1=a.txt|7\nR3=..\\up.txt|1\n"
                        "R4=C:\\x.txt|1\nR5=maps\\|1\nR6=a|b|c\nR7=nocrc\nR8=\nX=a|1\n");
    const struct {
        const char* key;
        const char* path;
        const char* crc;
        const char* problem; // part of it; empty when usable
    } expected[] = {
        {"R1", "a.txt", "7", ""},
        {"R2", "maps\\old.map", "123", ""},
        {"R3", "..\\up.txt", "1", "leads out of the game folder"},
        {"R4", "C:\\x.txt", "1", "leads out of the game folder"},
        {"R5", "maps\\", "1", "names a folder"},
        {"R6", "", "", "is not path|crc"},
        {"R7", "", "", "is not path|crc"},
    };
    // Must hold before the loop indexes removed by the table's positions.
    ASSERT_EQ(manifest.removed.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const RemovedEntry& entry = manifest.removed[i];
        SCOPED_TRACE(expected[i].key);
        EXPECT_EQ(entry.key(), QString::fromUtf8(expected[i].key));
        EXPECT_EQ(entry.problem.isEmpty(), *expected[i].problem == 0) << entry.problem.toStdString();
        // Each string contains the empty string, so for usable rows this passes trivially and the
        // check above it is the one that counts.
        EXPECT_TRUE(entry.problem.contains(QString::fromUtf8(expected[i].problem)))
            << entry.problem.toStdString();
        if (entry.usable()) {
            EXPECT_EQ(entry.path, QString::fromUtf8(expected[i].path));
            EXPECT_EQ(entry.crc, QString::fromUtf8(expected[i].crc));
        }
    }

    // With no files the writer still puts out [files] with a count of 0, and [misc] with
    // ModifyHost=0, but no [self] or [patches] section.
    Manifest written;
    written.removed = {manifest.removed[0], manifest.removed[1]};
    const QByteArray text = written.text();
    EXPECT_EQ(text, QByteArray("[files]\r\nfcount=0\r\n[removed]\r\nR1=a.txt|7\r\nR2=maps\\old.map|123\r\n"
                               "[misc]\r\nModifyHost=0\r\n"));
    EXPECT_EQ(Manifest::parse(text).text(), text);
}

} // namespace
