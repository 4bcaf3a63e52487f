#include "update/sevenzip_headers.h"

#include "tests/support/archives.h"
#include "tests/support/test_data.h"
#include "tests/support/testutil.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>

using namespace orvane;
using namespace orvane::test;

namespace {

// Each chain as its method IDs in hex, blank-separated.
QStringList ChainsIn(const QString& archive) {
    QFile file(archive);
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
    return [=](const QString& archive, const TempDir& work) {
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
    friend void PrintTo(const ChainsCase& c, std::ostream* out) { *out << c.name; }
};

class SevenZipCoderChains : public ::testing::TestWithParam<ChainsCase> {};

TEST_P(SevenZipCoderChains, AreReadFromTheHeaders) {
    TempDir work;
    const QString archive = work.file(QStringLiteral("a.7z"));
    GetParam().make(archive, work);
    EXPECT_EQ(ChainsIn(archive), GetParam().chains);
}

void Cut(const QString& archive, qsizetype keep) {
    WriteFile(archive, ReadFile(archive).left(keep));
}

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
                       Cut(archive, ReadFile(archive).size() - 1);
                   },
                   {}},
        ChainsCase{"StartHeaderOnly",
                   [](const QString& archive, const TempDir& work) {
                       Command({"-m0=LZMA2"})(archive, work);
                       Cut(archive, 32);
                   },
                   {}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
