// Patches as a hostile server could send them, applied to a fixed previous version. The size asked for
// is the one the frame names (bounded, so a run stays fast), or a fixed one when it names none. Whatever
// the patch: a refused one leaves no output; an accepted one leaves exactly the output, a regular file
// of the size asked for.
#include "fuzz/fuzz_support.h"
#include "update/patch/patch_apply.h"
#include "util/errors.h"

#include <QFileInfo>

#include <cstdio>
#include <zstd.h>

namespace {

using orvane::fuzz::Check;

constexpr qint64 MaxBytes = 4 << 20;

// The previous version every patch is applied to: text with repeats, as game files have.
const QString& Source() {
    static const QString path = [] {
        const QString name = orvane::fuzz::ScratchDir() + QStringLiteral("source");
        QByteArray bytes;
        for (int i = 0; i < 2000; ++i)
            bytes += "line " + QByteArray::number(i % 97) + " of the previous version\n";
        orvane::fuzz::WriteBytes(name, reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                 std::size_t(bytes.size()));
        return name;
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString patch = orvane::fuzz::ScratchDir() + QStringLiteral("patch");
    const QString output = orvane::fuzz::ScratchDir() + QStringLiteral("output");
    orvane::fuzz::WriteBytes(patch, data, size);
    QFile::remove(output);

    const unsigned long long named = ZSTD_getFrameContentSize(data, size);
    const qint64 expected = named <= static_cast<unsigned long long>(MaxBytes) ? qint64(named) : 1000;
    bool applied = true;
    try {
        orvane::ApplyPatch(Source(), patch, output, expected);
    } catch (const orvane::Error&) {
        applied = false;
    }
    const QFileInfo info(output);
    if (!applied) {
        Check(!info.exists(), "a refused patch left its output");
        return 0;
    }
    Check(info.isFile() && !info.isSymLink(), "the output is not a regular file");
    Check(info.size() == expected, "the output has another size than asked for");
    return 0;
}
