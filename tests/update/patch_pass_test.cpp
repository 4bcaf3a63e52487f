// Patches through the real pass against the loopback server: a file whose version a patch was made from
// is rebuilt from the patch; any patch that cannot be had or does not give the signed file leaves the
// old file alone, and the entry's archive brings it instead, in the same pass.
#include "tools/publish/patches/patch_maker.h"
#include "update/crypto/sha256.h"
#include "update/manifest/manifest.h"

#include "tests/support/archives.h"
#include "tests/support/pass_support.h"
#include "tests/support/qt_print.h"
#include "tests/support/test_data.h"
#include "tests/support/testutil.h"
#include "util/run_log.h"

#include <QDir>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace orvane {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

QByteArray Version(int release) {
    QByteArray bytes;
    for (int i = 0; i < 6000; ++i)
        bytes += "record " + QByteArray::number(i) + " of release " +
                 QByteArray::number(i % 50 == 0 ? release : 1) + "\n";
    return bytes;
}

class PatchPass : public ::testing::Test, public test::PassFixture {
public:
    PatchPass() : entry(PublishWithHashes(QStringLiteral("data\\table.dat"), Version(2))) {
        QDir().mkpath(game.file(QStringLiteral("data")));
        WriteFile(Local(QStringLiteral("data/table.dat")), Version(1));
        config.log = &log;
    }

    // The run log's lines so far.
    QString Log() const { return QString::fromUtf8(ReadFile(log.path())); }
    // The end line every pass writes: what came, what was written, what a patch rebuilt.
    QString EndLine(qint64 downloaded, qint64 written, int rebuilt) const {
        return QStringLiteral("launch pass: ends, 0 failed, %1 bytes downloaded, %2 bytes written, %3 files "
                              "rebuilt from patches")
            .arg(downloaded)
            .arg(written)
            .arg(rebuilt);
    }
    qint64 ServedSize(const QString& path) const { return ReadFile(served.file(path)).size(); }

    // The entry's archive on the server and its manifest line with the hashes of what is served.
    FileEntry PublishWithHashes(const QString& path, const QByteArray& content) {
        FileEntry published = Manifest::parse(test::ManifestText({Publish(path, content, u'c')})).files.at(0);
        const QByteArray archive =
            ReadFile(served.file(QString(path).replace(u'\\', u'/') + QStringLiteral(".7z")));
        published.hashes = SignedHashes{archive.size(), Sha256::of(archive).toHex(),
                                        Sha256::of(content).toHex(), content.size()};
        return published;
    }

    // A patch from `from` to `to` on the server at `path`, listed for the entry.
    PatchEntry PublishPatch(const QByteArray& from, const QByteArray& to, const QString& path) {
        WriteFile(scratch.file(QStringLiteral("from")), from);
        WriteFile(scratch.file(QStringLiteral("to")), to);
        const QByteArray bytes =
            publish::MakePatch(scratch.file(QStringLiteral("from")), scratch.file(QStringLiteral("to")), 3)
                .value();
        QDir().mkpath(QFileInfo(served.file(path)).path());
        WriteFile(served.file(path), bytes);
        PatchEntry patch;
        patch.entryKey = QStringLiteral("F1");
        patch.sourceSha256 = Sha256::of(from).toHex();
        patch.size = bytes.size();
        patch.sha256 = Sha256::of(bytes).toHex();
        patch.path = path;
        return patch;
    }

    void Serve(const std::vector<PatchEntry>& patches) {
        Manifest manifest;
        manifest.files = {entry};
        manifest.patches = patches;
        WriteFile(served.file(QStringLiteral("updates.lst")), manifest.text());
    }

    QStringList PatchRequests() const {
        QStringList asked;
        for (const QString& request : server.requests()) {
            if (request.contains(QStringLiteral("patches/")))
                asked << request;
        }
        return asked;
    }

    TempDir scratch;
    TempDir logs;
    RunLog log{logs.path(), QStringLiteral("game")};
    FileEntry entry;
};

TEST_F(PatchPass, AFileAtAPatchedVersionIsRebuiltFromThePatch) {
    Serve({PublishPatch(Version(0), Version(2), QStringLiteral("patches/table-0.zst")),
           PublishPatch(Version(1), Version(2), QStringLiteral("patches/table-1.zst"))});
    const PassResult result = RunLaunchPass();
    EXPECT_TRUE(result.failures.isEmpty());
    EXPECT_TRUE(ReadFile(Local(QStringLiteral("data/table.dat"))) == Version(2));
    EXPECT_EQ(ArchiveRequests(), QStringList()) << "the archive was fetched as well";
    ASSERT_EQ(PatchRequests().size(), 1);
    EXPECT_TRUE(PatchRequests()[0].contains(QStringLiteral("table-1.zst")));
    EXPECT_EQ(Leftovers({"data", "data/table.dat"}), QStringList());
    const qint64 list = ServedSize(QStringLiteral("updates.lst"));
    EXPECT_TRUE(Log().contains(
        EndLine(list + ServedSize(QStringLiteral("patches/table-1.zst")), Version(2).size(), 1)))
        << Log().toStdString();
}

// Each way a patch can fail: the entry's archive brings the file in the same pass.
struct FallBack {
    const char* name;
    std::function<std::vector<PatchEntry>(PatchPass&)> publish;
    bool patchAsked; // whether the pass asked for the patch before falling back
};

class PatchFallBack : public PatchPass, public ::testing::WithParamInterface<FallBack> {};

TEST_P(PatchFallBack, TheArchiveBringsTheFile) {
    Serve(GetParam().publish(*this));
    const PassResult result = RunLaunchPass();
    EXPECT_TRUE(result.failures.isEmpty()) << result.failures.value(0).reason.toStdString();
    EXPECT_TRUE(ReadFile(Local(QStringLiteral("data/table.dat"))) == Version(2));
    EXPECT_EQ(ArchiveRequests().size(), 1);
    EXPECT_EQ(!PatchRequests().isEmpty(), GetParam().patchAsked);
    EXPECT_EQ(Leftovers({"data", "data/table.dat"}), QStringList()) << "a working file was left";
    const qint64 archive = ServedSize(QStringLiteral("data/table.dat.7z"));
    EXPECT_EQ(Log().contains(QStringLiteral("patch patches/p.zst cost %1 bytes").arg(archive)),
              GetParam().patchAsked)
        << Log().toStdString();
    EXPECT_TRUE(Log().contains(QStringLiteral("0 failed, ")) &&
                Log().contains(
                    QStringLiteral("%1 bytes written, 0 files rebuilt from patches").arg(Version(2).size())))
        << Log().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PatchFallBack,
    ::testing::Values(
        FallBack{
            "LocalFileIsAnotherVersion",
            [](PatchPass& f) { return std::vector{f.PublishPatch(Version(7), Version(2), "patches/p.zst")}; },
            false},
        FallBack{"PatchDamagedOnTheServer",
                 [](PatchPass& f) {
                     const PatchEntry patch = f.PublishPatch(Version(1), Version(2), "patches/p.zst");
                     QByteArray bytes = ReadFile(f.served.file(QStringLiteral("patches/p.zst")));
                     bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 1);
                     WriteFile(f.served.file(QStringLiteral("patches/p.zst")), bytes);
                     return std::vector{patch};
                 },
                 true},
        FallBack{"PatchNotOnTheServer",
                 [](PatchPass& f) {
                     const PatchEntry patch = f.PublishPatch(Version(1), Version(2), "patches/p.zst");
                     QFile::remove(f.served.file(QStringLiteral("patches/p.zst")));
                     return std::vector{patch};
                 },
                 true},
        FallBack{"PatchRebuildsAnotherFile",
                 [](PatchPass& f) {
                     // a well-formed patch, listed with its own hashes, that rebuilds other bytes
                     return std::vector{f.PublishPatch(Version(1), Version(3), "patches/p.zst")};
                 },
                 true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace orvane
