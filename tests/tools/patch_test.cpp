// Patches: made by the publisher or by the zstd command from a file's previous version, and applied by
// the launcher into a new file; a patch a hostile server changed never leaves a result behind.
#include "tools/publish/patches/patch_maker.h"
#include "update/crypto/sha256.h"
#include "update/patch/patch_apply.h"
#include "util/errors.h"

#include "tests/support/test_data.h"
#include "tests/support/testutil.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <zstd.h>

namespace orvane {
namespace {

using publish::MakePatch;
using test::Exists;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// A game file's previous version: lines with repeats, as text and tables are.
QByteArray PreviousVersion(int lines = 20000) {
    QByteArray bytes;
    for (int i = 0; i < lines; ++i)
        bytes += "item " + QByteArray::number(i) + " costs " + QByteArray::number(i * 7 % 1000) + " gold\n";
    return bytes;
}

// The next version: a few percent of it changed, some inserted, some removed.
QByteArray NextVersion(const QByteArray& previous) {
    QByteArray next = previous;
    next.replace("costs 7", "costs 8");
    next.insert(next.size() / 3, test::Noise(4000));
    next.remove(next.size() / 2, 5000);
    return next;
}

// The patch the zstd command makes, as an operator might make one by hand.
QByteArray CommandPatch(const TempDir& dir, const QByteArray& previous, const QByteArray& next) {
    WriteFile(dir.file(QStringLiteral("cmd-old")), previous);
    WriteFile(dir.file(QStringLiteral("cmd-new")), next);
    QProcess zstd;
    zstd.start(QStringLiteral("zstd"), {QStringLiteral("-q"), QStringLiteral("-f"), QStringLiteral("-19"),
                                        QStringLiteral("--patch-from=") + dir.file(QStringLiteral("cmd-old")),
                                        dir.file(QStringLiteral("cmd-new")), QStringLiteral("-o"),
                                        dir.file(QStringLiteral("cmd-patch"))});
    EXPECT_TRUE(zstd.waitForFinished(60000));
    EXPECT_EQ(zstd.exitCode(), 0) << zstd.readAllStandardError().toStdString();
    return ReadFile(dir.file(QStringLiteral("cmd-patch")));
}

class Patches : public ::testing::Test {
protected:
    QString Put(const char* name, const QByteArray& bytes) {
        WriteFile(dir.file(QString::fromLatin1(name)), bytes);
        return dir.file(QString::fromLatin1(name));
    }
    QByteArray Made(const QByteArray& previous, const QByteArray& next, int level = 3) {
        const auto patch = MakePatch(Put("old", previous), Put("new", next), level);
        EXPECT_TRUE(patch.has_value());
        return patch.value_or(QByteArray());
    }
    // Applies `patch` to `previous`; the result's bytes, or the error's text.
    std::pair<QByteArray, QString> Apply(const QByteArray& previous, const QByteArray& patch, qint64 size) {
        const QString output = dir.file(QStringLiteral("result"));
        QFile::remove(output);
        try {
            const QByteArray digest = ApplyPatch(Put("source", previous), Put("patch", patch), output, size);
            // hashed while written: the digest is the one of the bytes the file holds
            EXPECT_EQ(digest, Sha256::of(ReadFile(output)).toHex());
            return {ReadFile(output), QString()};
        } catch (const Error& error) {
            EXPECT_FALSE(Exists(output)) << "a refused patch left its output";
            return {QByteArray(), error.message()};
        }
    }

    TempDir dir;
};

TEST_F(Patches, RebuildTheNextVersionFromThePreviousOne) {
    const QByteArray previous = PreviousVersion();
    const QByteArray next = NextVersion(previous);
    struct Case {
        const char* name;
        QByteArray before, after, patch;
    };
    const Case cases[] = {
        {"publisher", previous, next, Made(previous, next, publish::DefaultPatchLevel)},
        {"zstd command", previous, next, CommandPatch(dir, previous, next)},
        {"from an empty file", QByteArray(), next, Made(QByteArray(), next)},
        {"to an empty file", previous, QByteArray(), Made(previous, QByteArray())},
        {"unrelated content", test::Noise(30000, 1), test::Noise(30000, 2),
         Made(test::Noise(30000, 1), test::Noise(30000, 2))},
        // a patch of many decoding steps, each step's output hashed on its own
        {"unrelated and long", test::Noise(30000, 1), test::Noise(400000, 3),
         Made(test::Noise(30000, 1), test::Noise(400000, 3))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [result, problem] = Apply(c.before, c.patch, c.after.size());
        EXPECT_EQ(problem, QString());
        EXPECT_TRUE(result == c.after);
    }
    // a few percent changed: the patch is a small part of what the file would pack to alone
    EXPECT_LT(cases[0].patch.size(), next.size() / 20) << cases[0].patch.size();
}

TEST_F(Patches, ADamagedOrForeignPatchIsRefusedAndLeavesNothing) {
    const QByteArray previous = PreviousVersion(5000);
    const QByteArray next = NextVersion(previous);
    const QByteArray good = Made(previous, next);
    auto flipped = [&](qsizetype at) {
        QByteArray bytes = good;
        bytes[at] = char(bytes[at] ^ 0x20);
        return bytes;
    };
    // the same file streamed: the frame names no size
    auto unsized = [&] {
        ZSTD_CCtx* context = ZSTD_createCCtx();
        ZSTD_CCtx_setParameter(context, ZSTD_c_contentSizeFlag, 0);
        ZSTD_CCtx_refPrefix(context, previous.constData(), std::size_t(previous.size()));
        QByteArray out(qsizetype(ZSTD_compressBound(std::size_t(next.size()))), '\0');
        ZSTD_outBuffer output{out.data(), std::size_t(out.size()), 0};
        ZSTD_inBuffer input{next.constData(), std::size_t(next.size()), 0};
        ZSTD_compressStream2(context, &output, &input, ZSTD_e_end);
        ZSTD_freeCCtx(context);
        return out.left(qsizetype(output.pos));
    };
    struct Case {
        const char* name;
        QByteArray source, patch;
        qint64 size;
    };
    const Case cases[] = {
        {"another size asked for", previous, good, next.size() + 1},
        {"a byte changed in its body", previous, flipped(good.size() / 2), next.size()},
        {"its checksum changed", previous, flipped(good.size() - 2), next.size()},
        {"cut short", previous, good.left(good.size() - 10), next.size()},
        {"bytes after its frame", previous, good + "tail", next.size()},
        {"another previous version", PreviousVersion(5001).replace("gold", "silver"), good, next.size()},
        {"no size named", previous, unsized(), next.size()},
        {"not a patch", previous, QByteArray("<html>not found</html>"), next.size()},
        {"empty", previous, QByteArray(), next.size()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [result, problem] = Apply(c.source, c.patch, c.size);
        EXPECT_FALSE(problem.isEmpty());
        EXPECT_TRUE(result.isEmpty());
    }
}

TEST_F(Patches, TheOutputIsAlwaysNewAndTheSourceARegularFile) {
    const QByteArray previous = PreviousVersion(100);
    const QByteArray next = NextVersion(previous);
    const QString patch = Put("patch", Made(previous, next));
    const QString source = Put("source", previous);

    // a file already there, or a link to one elsewhere, is neither replaced nor followed
    const QString elsewhere = Put("elsewhere", "keep");
    const QString link = dir.file(QStringLiteral("link"));
    ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), QFile::encodeName(link).constData()), 0);
    for (const QString& output : {elsewhere, link})
        EXPECT_THROW(ApplyPatch(source, patch, output, next.size()), IoError);
    EXPECT_EQ(ReadFile(elsewhere), QByteArray("keep"));

    // a pipe in place of the previous version is refused without waiting for a writer
    const QString fifo = dir.file(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_THROW(ApplyPatch(fifo, patch, dir.file(QStringLiteral("out")), next.size()), Error);
    EXPECT_FALSE(Exists(dir.file(QStringLiteral("out"))));
}

} // namespace
} // namespace orvane
