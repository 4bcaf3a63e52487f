// Archives that lie about what they hold, fetched and unpacked by the real launch pass in a process of
// its own, with and without signed hashes: the game file stays as it was, nothing of the archive is
// left, the cause is in plain words, and the pass's peak resident set, read when the process has
// ended, stays under a bound far below what the archive claims.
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

const publish::SigningKey& UpdateKey() {
    static const publish::SigningKey key = publish::SigningKey::generate();
    return key;
}

struct PassRun {
    int exitStatus = -1;
    long peakKiB = 0; // the child's largest resident set
    QString output;
};

// Runs orvane_pass with `arguments` and waits for it; its peak resident set comes from the kernel's
// account of the ended child.
PassRun RunPassProcess(const QStringList& arguments, const QString& outputFile) {
    QList<QByteArray> bytes{QByteArrayLiteral(ORVANE_PASS_PROGRAM)};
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
    run.peakKiB = usage.ru_maxrss;
    run.output = QString::fromUtf8(ReadFile(outputFile));
    return run;
}

struct BombCase {
    const char* name;
    qint64 declaredSize; // what the header claims the item holds
    bool lzmaZeros;      // the stream: raw LZMA of `amount` zeros, else `amount` bytes stored
    qint64 amount;
    bool signedHashes; // the list signed, with the archive's and the content's size and SHA-256
    const char* cause; // part of the entry's reason
    friend void PrintTo(const BombCase& c, std::ostream* out) { *out << c.name; }
};

class Bomb : public PassFixture, public ::testing::TestWithParam<BombCase> {};

TEST_P(Bomb, LeavesTheGameAloneInBoundedMemory) {
    const BombCase& c = GetParam();
    // large enough that the download of every archive below is allowed for it
    const QByteArray content(1 << 20, 'n');
    WriteFile(Local(QStringLiteral("l2.ini")), "old");
    const QString entry = Publish(QStringLiteral("l2.ini"), content);
    const QString archive = served.file(QStringLiteral("l2.ini.7z"));
    WriteLyingArchive(archive, QStringLiteral("l2.ini"), c.declaredSize, c.lzmaZeros, c.amount);

    TempDir state;
    QStringList arguments{game.path(), server.url()};
    if (c.signedHashes) {
        Manifest manifest;
        manifest.files = Manifest::parse(ManifestText({entry})).files;
        const QByteArray bytes = ReadFile(archive);
        manifest.files[0].hashes = SignedHashes{bytes.size(), Sha256::of(bytes).toHex(),
                                                Sha256::of(content).toHex(), content.size()};
        publish::SignManifest(manifest, {}, 0, std::nullopt, QDateTime::fromSecsSinceEpoch(0));
        const QByteArray message = Manifest::SignedMessage(manifest.unsignedText());
        manifest.signatures.push_back({UpdateKey().publicKey().id(), UpdateKey().sign(message)});
        WriteFile(served.file(QStringLiteral("updates.lst")), manifest.text());
        arguments << QString::fromLatin1(UpdateKey().publicKey().base64()) << state.path();
    } else {
        WriteManifest({entry});
    }

    const PassRun run = RunPassProcess(arguments, state.file(QStringLiteral("pass.out")));
    ASSERT_EQ(run.exitStatus, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.startsWith(QStringLiteral("failed l2.ini: "))) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QLatin1String(c.cause))) << run.output.toStdString();
    EXPECT_EQ(ReadFile(Local(QStringLiteral("l2.ini"))), QByteArray("old"));
    EXPECT_EQ(Leftovers({QStringLiteral("l2.ini")}), QStringList());
    EXPECT_LT(run.peakKiB, MemoryBoundKiB) << "peak resident set of the pass, KiB";
}

constexpr qint64 Terabyte = qint64(1) << 40;
constexpr qint64 Gigabyte = qint64(1) << 30;

INSTANTIATE_TEST_SUITE_P(
    Archives, Bomb,
    ::testing::Values(
        // more than any disk: refused before a byte is written
        BombCase{"DeclaresATerabyte", Terabyte, false, 16, false, "of room on the disk"},
        BombCase{"DeclaresATerabyteSigned", Terabyte, false, 16, true, "bytes, more than 1048576"},
        // a few bytes declared, a gigabyte of zeros inside: the reader stops at the declared size
        BombCase{"HoldsAGigabyteOfZeros", 3, true, Gigabyte, false, "checksum mismatch"},
        BombCase{"HoldsAGigabyteOfZerosSigned", 3, true, Gigabyte, true, "checksum mismatch"},
        // as much declared as it holds: refused for the entry's signed size before a byte is written
        BombCase{"DeclaresTheGigabyteItHoldsSigned", Gigabyte, true, Gigabyte, true, "more than 1048576"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
