// A large start-up file whose archive 7-Zip packed in LZMA2 blocks, through the real launch pass: it is
// unpacked while it arrives from a throttled server, and a bad archive still changes nothing.
#include "tests/support/archives.h"
#include "tests/support/pass_support.h"
#include "tests/support/test_data.h"
#include "update/crypto/crc.h"
#include "update/crypto/sha256.h"
#include "util/run_log.h"

#include <QDir>
#include <QFileInfo>
#include <QtEndian>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/support/qt_print.h"

using namespace orvane;
using namespace orvane::test;

namespace {

const QByteArray OldMap = "world map, release 1";

// 12 MB that pack to about a third: rows of text between runs of noise, as game data is.
QByteArray WorldMap() {
    QByteArray data;
    for (int i = 0; data.size() < 12'000'000; ++i) {
        data +=
            "cell " + QByteArray::number(i) + " terrain " + QByteArray::number(qint64(i) * 7919 % 251) + '\n';
        if (i % 64 == 0)
            data += Noise(1500, quint32(i));
    }
    return data;
}

std::uint32_t CrcOf(const QByteArray& data) {
    return ~UpdateCRC32(0xFFFFFFFFu, data.constData(), std::size_t(data.size()));
}

void PutLittleEndian32(QByteArray& bytes, qsizetype at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char(value >> (8 * i));
}

class StreamingPass : public PassFixture, public ::testing::Test {
public:
    StreamingPass() {
        config.stateDir = state.file(QStringLiteral("orvane"));
        QDir().mkpath(config.stateDir);
        log.emplace(config.stateDir, QStringLiteral("game"));
        config.log = &*log;
        QDir().mkpath(game.file(QStringLiteral("maps")));
        WriteFile(Local(QStringLiteral("maps/world.dat")), OldMap);
        WriteFile(source.file(QStringLiteral("world.dat")), content);
    }

    // The file packed by 7zz in blocks of 4 MiB, as the publisher asks for them.
    QByteArray Pack(const QString& name, const QStringList& more = {}) const {
        const QString archive = source.file(name + QStringLiteral(".7z"));
        QFile::remove(archive);
        if (name != u"world.dat")
            QFile::copy(source.file(QStringLiteral("world.dat")), source.file(name));
        Make7zWithCommand(archive, source.path(), {name},
                          QStringList{QStringLiteral("-m0=LZMA2:d=1m:c=4m"), QStringLiteral("-mmt=4")} +
                              more);
        return ReadFile(archive);
    }

    // Serves `archive` for `path` (under maps/) with a list whose hashes are those of `signedArchive`
    // and of the file.
    void Serve(const QString& name, const QByteArray& archive, const QByteArray& signedArchive) {
        QDir().mkpath(served.file(QStringLiteral("maps")));
        WriteFile(served.file(QStringLiteral("maps/") + name + QStringLiteral(".7z")), archive);
        const QString entry = QStringLiteral("maps\\%1|%2|%3|c").arg(name, Crc(content)).arg(archive.size());
        WriteManifest({entry}, QStringLiteral("[sha256]\nF1=%1|%2|%3\n[sizes]\nF1=%4\n")
                                   .arg(signedArchive.size())
                                   .arg(QString::fromLatin1(Sha256::of(signedArchive).toHex()),
                                        QString::fromLatin1(Sha256::of(content).toHex()))
                                   .arg(content.size()));
    }

    QString LogText() const { return QString::fromUtf8(ReadFile(log->path())); }

    TempDir state;
    TempDir source;
    std::optional<RunLog> log;
    const QByteArray content = WorldMap();
};

TEST_F(StreamingPass, ALargeBlockedArchiveIsUnpackedWhileItArrives) {
    const QByteArray archive = Pack(QStringLiteral("world.dat"));
    Serve(QStringLiteral("world.dat"), archive, archive);
    // about two seconds on the line
    const qint64 rate = std::max<qint64>(archive.size() / 2, 1);
    UseUpdatesUrl(server.url(QStringLiteral("slow/%1/").arg(rate)));

    // what the game folder holds while the pass runs: (archive bytes, staged bytes)
    std::mutex samplesMutex;
    std::vector<std::pair<qint64, qint64>> samples;
    std::atomic<bool> watching{true};
    std::thread watcher([&] {
        while (watching.load()) {
            const qint64 received = QFileInfo(Local(QStringLiteral("maps/world.dat.utmp"))).size();
            const qint64 staged = QFileInfo(Local(QStringLiteral("maps/world.dat.new.utmp"))).size();
            {
                const std::lock_guard lock(samplesMutex);
                samples.emplace_back(received, staged);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const PassResult result = RunLaunchPass(60000);
    watching = false;
    watcher.join();

    EXPECT_TRUE(result.error.isEmpty()) << result.error.toStdString();
    EXPECT_EQ(ReadFile(Local(QStringLiteral("maps/world.dat"))), content);
    EXPECT_TRUE(LogText().contains(QStringLiteral("maps\\world.dat: unpacked while it arrived")))
        << LogText().toStdString();
    // the staged file grew while the archive was still arriving, not after its last byte
    qint64 stagedBeforeEnd = 0;
    for (const auto& [received, staged] : samples)
        if (received > 0 && received < archive.size() / 2)
            stagedBeforeEnd = std::max(stagedBeforeEnd, staged);
    EXPECT_GT(stagedBeforeEnd, qint64(1) << 20);
    EXPECT_EQ(Leftovers({QStringLiteral("maps"), QStringLiteral("maps/world.dat")}), QStringList());
}

// Archives that reach the pass whole but do not give the signed file: each changes nothing and leaves
// no staged file, whichever check refuses it.
TEST_F(StreamingPass, ABadArchiveChangesNothing) {
    const QByteArray good = Pack(QStringLiteral("world.dat"));
    // the item's CRC-32 in a plain header, changed, with the start header's checksums made right again
    QByteArray otherHeader = Pack(QStringLiteral("world.dat"), {QStringLiteral("-mhc=off")});
    {
        QByteArray crc(4, '\0');
        PutLittleEndian32(crc, 0, CrcOf(content));
        const qsizetype headerAt = 32 + qsizetype(qFromLittleEndian<quint64>(otherHeader.constData() + 12));
        const qsizetype at = otherHeader.indexOf(crc, headerAt);
        ASSERT_GT(at, 0);
        PutLittleEndian32(otherHeader, at, CrcOf(content) ^ 1);
        const QByteArray header = otherHeader.sliced(headerAt);
        PutLittleEndian32(otherHeader, 28, CrcOf(header));
        PutLittleEndian32(otherHeader, 8, CrcOf(otherHeader.sliced(12, 20)));
    }
    QByteArray lyingChunk = good;
    lyingChunk[34] = char(lyingChunk[34] ^ 0x5A); // the first chunk's unpacked size
    struct Case {
        const char* what;
        QByteArray served;
        QByteArray signedArchive;
    };
    const Case cases[] = {
        {"an archive other than the signed one", good, good.first(good.size() - 1) + 'x'},
        {"a chunk that lies about its size, signed as it is", lyingChunk, lyingChunk},
        {"a header that disagrees with the stream, signed as it is", otherHeader, otherHeader},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Serve(QStringLiteral("world.dat"), c.served, c.signedArchive);
        const PassResult result = RunLaunchPass(60000);
        EXPECT_EQ(result.failures.size(), 1);
        EXPECT_EQ(ReadFile(Local(QStringLiteral("maps/world.dat"))), OldMap);
        EXPECT_EQ(Leftovers({QStringLiteral("maps"), QStringLiteral("maps/world.dat")}), QStringList());
        CloseSession();
    }
}

// A transfer broken off half-way and continued with a range in the same pass goes on where it was: the
// decoders go on too.
TEST_F(StreamingPass, ATransferContinuedWithARangeIsStillUnpackedWhileItArrives) {
    const QByteArray archive = Pack(QStringLiteral("world.dat"));
    Serve(QStringLiteral("world.dat"), archive, archive);
    // the list is shorter than the cut and arrives whole
    UseUpdatesUrl(server.url(QStringLiteral("cutat/%1/").arg(archive.size() / 2)));
    const PassResult result = RunLaunchPass(60000);
    EXPECT_EQ(result.failures.size(), 0);
    EXPECT_EQ(ReadFile(Local(QStringLiteral("maps/world.dat"))), content);
    EXPECT_EQ(ArchiveRequests().size(), 2);
    EXPECT_TRUE(LogText().contains(QStringLiteral("maps\\world.dat: unpacked while it arrived")))
        << LogText().toStdString();
    EXPECT_EQ(Leftovers({QStringLiteral("maps"), QStringLiteral("maps/world.dat")}), QStringList());
}

// A filter after LZMA2 (BCJ, as the publisher packs programs) decodes to the filter's input: the headers
// say so, and the archive is unpacked after its download instead.
TEST_F(StreamingPass, AFilteredArchiveIsUnpackedAfterItsDownload) {
    const QByteArray archive = Pack(QStringLiteral("world.exe"), {QStringLiteral("-mf=BCJ")});
    Serve(QStringLiteral("world.exe"), archive, archive);
    const PassResult result = RunLaunchPass(60000);
    EXPECT_TRUE(result.error.isEmpty()) << result.error.toStdString();
    EXPECT_EQ(ReadFile(Local(QStringLiteral("maps/world.exe"))), content);
    EXPECT_TRUE(LogText().contains(QStringLiteral("maps\\world.exe: unpacked after its download: ")))
        << LogText().toStdString();
    EXPECT_EQ(Leftovers({QStringLiteral("maps"), QStringLiteral("maps/world.dat"),
                         QStringLiteral("maps/world.exe")}),
              QStringList());
}

} // namespace
