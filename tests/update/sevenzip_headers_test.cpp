/*
 * Builds small 7z archives in a temporary folder and checks what the two header readers report
 * about them. In the parameterised suite a case's `make` writes the archive, `ChainsIn` turns the
 * coder chains read from it into hex text, and that text is compared with the case's list. The
 * second test loops over its own table and checks either that no stream is reported or that the
 * stream's coder, sizes, position and checksum fit the known content. Both tables share `Command`
 * for packing and `Cut` for damaging a finished archive.
 */
#include "update/archive/sevenzip_headers.h"

#include "tests/support/archives.h"
#include "tests/support/test_data.h"
#include "tests/support/testutil.h"
#include "update/crypto/crc.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>

using namespace orvane;
using namespace orvane::test;

namespace {

// Each chain as its method IDs in hex, blank-separated.
QStringList ChainsIn(const QString& archive) {
    QFile file(archive);
    // A marker instead of an empty list: the damaged-archive cases expect an empty list, so an
    // archive that was never written would otherwise pass them.
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("<cannot open>")};
    QStringList chains;
    for (const SevenZipCoderChain& chain : ReadSevenZipCoderChains(file)) {
        QStringList ids;
        for (const QByteArray& id : chain)
            ids << QString::fromLatin1(id.toHex());
        chains << ids.join(u' ');
    }
    return chains;
}

// 7zz packs game.dat (and other.dat when `twoItems`) with `switches`.
std::function<void(const QString&, const TempDir&)> Command(const QStringList& switches,
                                                            bool twoItems = false) {
    // Captures by copy, because the function runs in a test body long after `switches` and
    // `twoItems` have gone out of scope.
    return [=](const QString& archive, const TempDir& work) {
        // The single-stream test expects this exact size and the CRC of `Noise(20000)`, so change
        // them together.
        WriteFile(work.file(QStringLiteral("game.dat")), Noise(20000));
        WriteFile(work.file(QStringLiteral("other.dat")), Noise(3000, 7));
        QStringList files = {QStringLiteral("game.dat")};
        if (twoItems)
            files << QStringLiteral("other.dat");
        Make7zWithCommand(archive, work.path(), files, switches);
    };
}

struct ChainsCase {
    const char* name;
    std::function<void(const QString& archive, const TempDir& work)> make;
    QStringList chains;
    // GoogleTest finds this by argument-dependent lookup and prints the case's name as its
    // parameter.
    friend void PrintTo(const ChainsCase& c, std::ostream* out) { *out << c.name; }
};

class SevenZipCoderChains : public ::testing::TestWithParam<ChainsCase> {};

TEST_P(SevenZipCoderChains, AreReadFromTheHeaders) {
    TempDir work;
    const QString archive = work.file(QStringLiteral("a.7z"));
    GetParam().make(archive, work);
    EXPECT_EQ(ChainsIn(archive), GetParam().chains);
}

// The archive is read completely before it is overwritten with its own first `keep` bytes.
void Cut(const QString& archive, qsizetype keep) {
    WriteFile(archive, ReadFile(archive).left(keep));
}

// One string per chain, one ID per coder: {"030101", "21 0a"} means two chains, the packed
// header's own first, then the content's with two coders.
INSTANTIATE_TEST_SUITE_P(
    Archives, SevenZipCoderChains,
    ::testing::Values(
        ChainsCase{"OneMethod", Command({"-m0=LZMA2", "-mf=off"}), {"21"}},
        ChainsCase{"FilterAfterItsMethod", Command({"-m0=LZMA2", "-mf=BCJ"}), {"21 03030103"}},
        ChainsCase{"ShortFilterId", Command({"-m0=LZMA2", "-mf=ARM64"}), {"21 0a"}},
        ChainsCase{"FourCoders", Command({"-m0=LZMA2", "-mf=BCJ2"}), {"030101 030101 21 0303011b"}},
        // the content's chain is known only once the header's LZMA is unpacked
        ChainsCase{"PackedHeader", Command({"-m0=LZMA2", "-mf=ARM64"}, true), {"030101", "21 0a"}},
        ChainsCase{"PackedHeaderOfPpmdContent",
                   Command({"-m0=PPMd", "-mf=off", "-mhc=on"}, true),
                   {"030101", "030401"}},
        ChainsCase{"HeaderNotPacked", Command({"-m0=Deflate64", "-mhc=off"}, true), {"040109"}},
        ChainsCase{"EncryptedHeader", Command({"-m0=LZMA2", "-psecret", "-mhe=on"}), {"06f10701"}},
        ChainsCase{"LibarchiveWriter",
                   [](const QString& archive, const TempDir&) {
                       WriteArchive(archive, {{QStringLiteral("game.dat"), "content"}});
                   },
                   {"030101"}},
        ChainsCase{"NotAnArchive",
                   [](const QString& archive, const TempDir&) { WriteFile(archive, "<html>404</html>"); },
                   {}},
        ChainsCase{"HeaderCutOff",
                   [](const QString& archive, const TempDir& work) {
                       Command({"-m0=LZMA2", "-mf=ARM64"}, true)(archive, work);
                       // A 7z header sits at the end of the file, so losing one byte damages it
                       // while the content stays whole; no partial result is expected.
                       Cut(archive, ReadFile(archive).size() - 1);
                   },
                   {}},
        ChainsCase{"StartHeaderOnly",
                   [](const QString& archive, const TempDir& work) {
                       Command({"-m0=LZMA2"})(archive, work);
                       // The first 32 bytes are the fixed start header, which now points past the
                       // end of the file.
                       Cut(archive, 32);
                   },
                   {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The stream of an archive of one item packed by one coder, which the launcher may unpack itself;
// none for any other layout.
TEST(SevenZipSingleStream, IsFoundOnlyForOneItemPackedByOneCoder) {
    struct Case {
        const char* name;
        std::function<void(const QString& archive, const TempDir& work)> make;
        QByteArray coderId; // empty: no stream expected
    };
    const Case cases[] = {
        {"LZMA2", Command({"-m0=LZMA2", "-mf=off"}), "21"},
        {"LZMA2 with its header packed too", Command({"-m0=LZMA2", "-mf=off", "-mhc=on"}), "21"},
        {"LZMA1 by the archive library",
         [](const QString& archive, const TempDir&) {
             WriteArchive(archive, {{QStringLiteral("game.dat"), Noise(20000)}});
         },
         "030101"},
        {"a filter before the method", Command({"-m0=LZMA2", "-mf=BCJ"}), {}},
        {"two items", Command({"-m0=LZMA2", "-mf=off"}, true), {}},
        {"not an archive",
         [](const QString& archive, const TempDir&) { WriteFile(archive, "<html>404</html>"); },
         {}},
        {"cut inside its stream",
         [](const QString& archive, const TempDir& work) {
             Command({"-m0=LZMA2", "-mf=off"})(archive, work);
             Cut(archive, 200);
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so none meets the archive of the case before.
        TempDir work;
        const QString archive = work.file(QStringLiteral("a.7z"));
        c.make(archive, work);
        QFile file(archive);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const std::optional<SevenZipSingleStream> stream = ReadSevenZipSingleStream(file);
        if (c.coderId.isEmpty()) {
            EXPECT_FALSE(stream);
            // The checks below dereference `stream`, which is empty here.
            continue;
        }
        ASSERT_TRUE(stream);
        EXPECT_EQ(stream->coderId.toHex(), c.coderId);
        EXPECT_EQ(stream->unpackedSize, 20000u);
        // Only an upper bound, since the header follows the packed stream.
        EXPECT_LE(stream->offset + stream->packedSize, quint64(file.size()));
        ASSERT_TRUE(stream->crc);
        // The CRC covers the unpacked content. `UpdateCRC32` continues a running value, so it
        // starts from all ones and the result is inverted.
        EXPECT_EQ(*stream->crc, ~UpdateCRC32(0xFFFFFFFFu, Noise(20000).constData(), 20000));
    }
}

} // namespace
