// Archives that lie about what they hold, fetched and unpacked by the real launch pass in a process of
// its own, with and without signed hashes: the game file stays as it was, nothing of the archive is
// left, the cause is in plain words, the pass's peak resident set, read when the process has ended,
// stays under a bound far below what the archive claims, and no file it writes may grow past a bound
// the kernel holds it to (a larger write would end it with SIGXFSZ).
#include "tests/support/archives.h"
#include "tests/support/pass_support.h"
#include "tests/support/test_data.h"
#include "tools/publish/sign/signing.h"
#include "update/crypto/sha256.h"
#include "update/manifest/manifest.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include "tests/support/qt_print.h"

extern char** environ;

using namespace orvane;
using namespace orvane::test;

namespace {

// Far below every claim below, and above what a pass with its transfer queue ever needs.
constexpr long MemoryBoundKiB = 200 * 1024;
// The largest file the pass may write (RLIMIT_FSIZE): above the 10 MiB the overlapping blocks below
// declare, far below every other claim.
constexpr qint64 FileBoundBytes = qint64(16) << 20;

const publish::SigningKey& UpdateKey() {
    static const publish::SigningKey key = publish::SigningKey::generate();
    return key;
}

struct PassRun {
    int exitStatus = -1;
    int signal = 0;   // what ended it, if a signal did
    long peakKiB = 0; // the child's largest resident set
    QString output;
};

// Runs orvane_pass with `arguments` under the file size bound and waits for it; its peak resident set
// comes from the kernel's account of the ended child.
PassRun RunPassProcess(const QStringList& arguments, const QString& outputFile) {
    QList<QByteArray> bytes{QByteArrayLiteral("/usr/bin/prlimit"),
                            "--fsize=" + QByteArray::number(FileBoundBytes), QByteArrayLiteral("--"),
                            QByteArrayLiteral(ORVANE_PASS_PROGRAM)};
    for (const QString& argument : arguments)
        bytes << QFile::encodeName(argument);
    std::vector<char*> argv;
    for (QByteArray& argument : bytes)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray out = QFile::encodeName(outputFile);
    posix_spawn_file_actions_addopen(&actions, 1, out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    const int started = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    PassRun run;
    if (started != 0)
        throw std::runtime_error("orvane_pass did not start");
    int status = 0;
    struct rusage usage {};
    if (::wait4(pid, &status, 0, &usage) != pid)
        throw std::runtime_error("orvane_pass was lost");
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    run.peakKiB = usage.ru_maxrss;
    run.output = QString::fromUtf8(ReadFile(outputFile));
    return run;
}

struct BombCase {
    const char* name;
    qint64 declaredSize; // what the header claims the item holds
    const char* kind;    // the stream and its lie, as tests/support/lying_7z.py names them
    qint64 amount;
    bool signedHashes; // the list signed, with the archive's and the content's size and SHA-256
    const char* cause; // part of the entry's reason
    friend void PrintTo(const BombCase& c, std::ostream* out) { *out << c.name; }
};

// The list on the server, signed with the update key: `entry` with the hashes of its served archive and
// of `content`, and `patches`.
void ServeSignedList(const TempDir& served, const QString& entry, const QByteArray& content,
                     std::vector<PatchEntry> patches = {}) {
    Manifest manifest;
    manifest.files = Manifest::parse(ManifestText({entry})).files;
    const QByteArray bytes = ReadFile(served.file(manifest.files[0].archivePath()));
    manifest.files[0].hashes =
        SignedHashes{bytes.size(), Sha256::of(bytes).toHex(), Sha256::of(content).toHex(), content.size()};
    manifest.patches = std::move(patches);
    publish::SignManifest(manifest, {}, 0, std::nullopt, QDateTime::fromSecsSinceEpoch(0));
    const QByteArray message = Manifest::SignedMessage(manifest.unsignedText());
    manifest.signatures.push_back({UpdateKey().publicKey().id(), UpdateKey().sign(message)});
    WriteFile(served.file(QStringLiteral("updates.lst")), manifest.text());
}

// What every bomb must leave: the pass ended by itself within its bounds, the entry failed for `cause`,
// and the game file and folder are as they were.
void ExpectLeftAlone(const PassFixture& f, const PassRun& run, const char* cause) {
    ASSERT_NE(run.signal, SIGXFSZ) << "the pass wrote a file past " << FileBoundBytes << " bytes";
    ASSERT_EQ(run.exitStatus, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.startsWith(QStringLiteral("failed l2.ini: "))) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QLatin1String(cause))) << run.output.toStdString();
    EXPECT_EQ(ReadFile(f.Local(QStringLiteral("l2.ini"))), QByteArray("old"));
    EXPECT_EQ(f.Leftovers({QStringLiteral("l2.ini")}), QStringList());
    EXPECT_LT(run.peakKiB, MemoryBoundKiB) << "peak resident set of the pass, KiB";
}

class Bomb : public PassFixture, public ::testing::TestWithParam<BombCase> {};

TEST_P(Bomb, LeavesTheGameAloneInBoundedMemory) {
    const BombCase& c = GetParam();
    // large enough that the download of every archive below is allowed for it
    const QByteArray content(1 << 20, 'n');
    WriteFile(Local(QStringLiteral("l2.ini")), "old");
    const QString entry = Publish(QStringLiteral("l2.ini"), content);
    WriteLyingArchive(served.file(QStringLiteral("l2.ini.7z")), QStringLiteral("l2.ini"), c.declaredSize,
                      QString::fromLatin1(c.kind), c.amount);

    TempDir state;
    QStringList arguments{game.path(), server.url()};
    if (c.signedHashes) {
        ServeSignedList(served, entry, content);
        arguments << QString::fromLatin1(UpdateKey().publicKey().base64()) << state.path();
    } else {
        WriteManifest({entry});
    }
    ExpectLeftAlone(*this, RunPassProcess(arguments, state.file(QStringLiteral("pass.out"))), c.cause);
}

constexpr qint64 Terabyte = qint64(1) << 40;
constexpr qint64 Gigabyte = qint64(1) << 30;
constexpr qint64 OverlapBlock = qint64(5) << 20;

INSTANTIATE_TEST_SUITE_P(
    Archives, Bomb,
    ::testing::Values(
        // more than any disk: refused before a byte is written
        BombCase{"DeclaresATerabyte", Terabyte, "copy", 16, false, "of room on the disk"},
        BombCase{"DeclaresATerabyteSigned", Terabyte, "copy", 16, true, "bytes, more than 1048576"},
        // a few bytes declared, a gigabyte of zeros inside: the reader stops at the declared size
        BombCase{"HoldsAGigabyteOfZeros", 3, "lzma-zeros", Gigabyte, false, "checksum mismatch"},
        BombCase{"HoldsAGigabyteOfZerosSigned", 3, "lzma-zeros", Gigabyte, true, "checksum mismatch"},
        // as much declared as it holds: refused for the entry's signed size before a byte is written
        BombCase{"DeclaresTheGigabyteItHoldsSigned", Gigabyte, "lzma-zeros", Gigabyte, true,
                 "more than 1048576"},
        // headers counting items, folders and streams by the trillion in a few bytes
        BombCase{"CountsATrillionItems", 16, "files", Terabyte, false, "Damaged 7-Zip archive"},
        BombCase{"CountsATrillionItemsSigned", 16, "files", Terabyte, true, "Damaged 7-Zip archive"},
        BombCase{"CountsATrillionFolders", 16, "folders", Terabyte, false, "Damaged 7-Zip archive"},
        BombCase{"CountsATrillionFoldersSigned", 16, "folders", Terabyte, true, "Damaged 7-Zip archive"},
        BombCase{"CountsATrillionPackedStreams", 16, "pack-streams", Terabyte, false,
                 "Damaged 7-Zip archive"},
        BombCase{"CountsATrillionPackedStreamsSigned", 16, "pack-streams", Terabyte, true,
                 "Damaged 7-Zip archive"},
        BombCase{"CountsATrillionFilesInTheFolder", 16, "substreams", Terabyte, false,
                 "Damaged 7-Zip archive"},
        BombCase{"CountsATrillionFilesInTheFolderSigned", 16, "substreams", Terabyte, true,
                 "Damaged 7-Zip archive"},
        // LZMA2 chunks that claim more than they hold, or run past the stream
        BombCase{"LzmaTwoChunksClaimAGigabyte", Gigabyte, "lzma2-claims", 512, false,
                 "damaged or truncated data"},
        BombCase{"LzmaTwoChunksClaimAGigabyteSigned", Gigabyte, "lzma2-claims", 512, true,
                 "more than 1048576"},
        BombCase{"LzmaTwoChunkClaimsAFullChunkItLacks", 65536, "lzma2-past-end", 100, false,
                 "damaged or truncated data"},
        BombCase{"LzmaTwoChunkClaimsAFullChunkItLacksSigned", 65536, "lzma2-past-end", 100, true,
                 "damaged or truncated data"},
        // two blocks large enough to be decoded on threads of their own, the first claiming 64 KiB less
        // than it holds: the second's place lies inside it
        BombCase{"LzmaTwoBlocksOverlap", 2 * OverlapBlock - 65536, "lzma2-overlap", OverlapBlock, false,
                 "damaged or truncated data"},
        BombCase{"LzmaTwoBlocksOverlapSigned", 2 * OverlapBlock - 65536, "lzma2-overlap", OverlapBlock, true,
                 "more than 1048576"},
        // the entry's very bytes, but the stream's end mark damaged: refused, as 7-Zip refuses it
        BombCase{"LzmaTwoEndMarkDamaged", 1 << 20, "lzma2-bad-end", 1 << 20, false, "damaged"},
        BombCase{"LzmaTwoEndMarkDamagedSigned", 1 << 20, "lzma2-bad-end", 1 << 20, true, "damaged"},
        // the same with blocks large enough to be decoded on threads of their own
        BombCase{"LzmaTwoEndMarkDamagedAfterLargeBlocks", 2 * OverlapBlock, "lzma2-bad-end", 2 * OverlapBlock,
                 false, "damaged"},
        // an honest LZMA2 stream of a gigabyte of zeros declared as three bytes
        BombCase{"LzmaTwoHoldsAGigabyteOfZeros", 3, "lzma2-zeros", Gigabyte, false,
                 "damaged or truncated data"},
        BombCase{"LzmaTwoHoldsAGigabyteOfZerosSigned", 3, "lzma2-zeros", Gigabyte, true,
                 "damaged or truncated data"}),
    [](const auto& info) { return std::string(info.param.name); });

// A zstd frame made by hand: a window of 2^`windowLog` bytes, a result of `contentSize` bytes named in
// its header, and `stored` bytes of "p" in raw blocks.
QByteArray ZstdFrame(int windowLog, quint64 contentSize, qint64 stored) {
    QByteArray frame("\x28\xb5\x2f\xfd", 4);
    frame += char(0xC0); // an 8-byte content size, a window descriptor, no checksum, no dictionary
    frame += char((windowLog - 10) << 3);
    for (int i = 0; i < 8; ++i)
        frame += char((contentSize >> (8 * i)) & 0xFF);
    constexpr qint64 MaxBlock = 128 * 1024;
    do {
        const qint64 size = std::min(stored, MaxBlock);
        stored -= size;
        const quint32 header = quint32(size) << 3 | (stored == 0 ? 1u : 0u); // a raw block, maybe the last
        frame += char(header & 0xFF);
        frame += char((header >> 8) & 0xFF);
        frame += char((header >> 16) & 0xFF);
        frame += QByteArray(size, 'p');
    } while (stored > 0);
    return frame;
}

struct PatchBombCase {
    const char* name;
    int windowLog;
    quint64 contentSize;
    qint64 stored;
    const char* cause; // part of the run log's line on the refused patch
    friend void PrintTo(const PatchBombCase& c, std::ostream* out) { *out << c.name; }
};

// Patches need the signed hashes: a list without them offers none. The archive the pass falls back on
// declares a terabyte, so the entry fails and the game file must stay as it was.
class PatchBomb : public PassFixture, public ::testing::TestWithParam<PatchBombCase> {};

TEST_P(PatchBomb, IsRefusedAndLeavesTheGameAloneInBoundedMemory) {
    const PatchBombCase& c = GetParam();
    const QByteArray content(1 << 20, 'n');
    WriteFile(Local(QStringLiteral("l2.ini")), "old");
    const QString entry = Publish(QStringLiteral("l2.ini"), content);
    WriteLyingArchive(served.file(QStringLiteral("l2.ini.7z")), QStringLiteral("l2.ini"), Terabyte,
                      QStringLiteral("copy"), 16);
    const QByteArray bytes = ZstdFrame(c.windowLog, c.contentSize, c.stored);
    QDir().mkpath(served.file(QStringLiteral("patches")));
    WriteFile(served.file(QStringLiteral("patches/l2.ini.zst")), bytes);
    PatchEntry patch;
    patch.number = 1;
    patch.entryKey = QStringLiteral("F1");
    patch.sourceSha256 = Sha256::of("old").toHex();
    patch.size = bytes.size();
    patch.sha256 = Sha256::of(bytes).toHex();
    patch.path = QStringLiteral("patches/l2.ini.zst");
    ServeSignedList(served, entry, content, {patch});

    TempDir state, logs;
    const QStringList arguments{game.path(), server.url(),
                                QString::fromLatin1(UpdateKey().publicKey().base64()), state.path(),
                                logs.path()};
    const PassRun run = RunPassProcess(arguments, state.file(QStringLiteral("pass.out")));
    ExpectLeftAlone(*this, run, "bytes, more than 1048576");
    const QString log = QString::fromUtf8(ReadFile(logs.file(QStringLiteral("pass.log"))));
    const qsizetype refused = log.indexOf(QStringLiteral("patch patches/l2.ini.zst refused: "));
    ASSERT_GE(refused, 0) << log.toStdString();
    EXPECT_TRUE(log.mid(refused, log.indexOf(u'\n', refused) - refused).contains(QLatin1String(c.cause)))
        << log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Patches, PatchBomb,
    ::testing::Values(
        // a window of 2 TiB: more than the 2 GiB a patch may ask for, refused before decoding (zstd's words)
        PatchBombCase{"AsksForATwoTerabyteWindow", 41, 1 << 20, 1 << 20,
                      "damaged patch: Frame requires too much memory for decoding"},
        // the largest window allowed: the result is mapped, so it costs no memory, and the wrong bytes
        // it gives are refused for their SHA-256
        PatchBombCase{"AsksForATwoGigabyteWindow", 31, 1 << 20, 1 << 20, "does not match its signed SHA-256"},
        // a terabyte named as its result: refused before a byte is written
        PatchBombCase{"ClaimsATerabyteResult", 20, quint64(Terabyte), 16,
                      "the patch rebuilds 1099511627776 bytes"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
