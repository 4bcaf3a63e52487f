#include "update/patch/patch_apply.h"

#include "update/crypto/sha256.h"
#include "util/errors.h"
#include "util/file_mapping.h"
#include "util/temp_file.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <memory>

// for ZSTD_d_stableOutBuffer, a parameter of the library's advanced interface
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>

namespace orvane {
namespace {

struct DCtxFree {
    void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
};

QString ZstdProblem(std::size_t code) {
    return QString::fromLatin1(ZSTD_getErrorName(code));
}

// How much of the patch each step of the decoder takes: each step's output is hashed right after it is
// written, mostly still in the processor's caches, instead of being read back from the file.
constexpr std::size_t PatchStep = 32 * 1024;

// Decodes the patch's one frame straight into `result` (the decoder keeps no window of its own: the
// output stays where it was written) and returns the SHA-256 of what it wrote, in hex. Raises Error when
// the frame does not decode to exactly the mapping's size.
QByteArray DecodeInto(ZSTD_DCtx* context, const FileMapping& patch, const FileMapping& result) {
    char empty = 0;
    ZSTD_outBuffer out{result.size() ? result.data() : &empty, result.size(), 0};
    ZSTD_inBuffer in{patch.data(), 0, 0};
    Sha256 hash;
    for (;;) {
        in.size = std::min(patch.size(), in.pos + PatchStep);
        const std::size_t before = out.pos;
        const std::size_t took = in.pos;
        const std::size_t left = ZSTD_decompressStream(context, &out, &in);
        if (ZSTD_isError(left))
            throw Error(QCoreApplication::translate("PatchApply", "the patch cannot be applied: %1")
                            .arg(ZstdProblem(left)));
        hash.add(QByteArrayView(static_cast<const char*>(out.dst) + before, qsizetype(out.pos - before)));
        if (left == 0)
            break; // the frame is whole, its checksum checked
        // more is due, but the patch has ended or the file is full
        if (in.pos == took && out.pos == before)
            throw Error(
                QCoreApplication::translate("PatchApply", "the patch rebuilt %1 bytes, the file has %2")
                    .arg(out.pos)
                    .arg(result.size()));
    }
    if (out.pos != result.size())
        throw Error(QCoreApplication::translate("PatchApply", "the patch rebuilt %1 bytes, the file has %2")
                        .arg(out.pos)
                        .arg(result.size()));
    return hash.finishHex();
}

} // namespace

QByteArray ApplyPatch(const QString& source, const QString& patch, const QString& output,
                      qint64 expectedSize) {
    if (expectedSize < 0)
        throw Error(QCoreApplication::translate("PatchApply", "the patch's result has no size"));
    qint64 sourceSize = 0;
    qint64 patchSize = 0;
    const UniqueFd sourceFd = OpenRegularFile(source, sourceSize);
    const UniqueFd patchFd = OpenRegularFile(patch, patchSize);
    const FileMapping sourceBytes(sourceFd.get(), sourceSize, FileMapping::Access::Read, source);
    const FileMapping patchBytes(patchFd.get(), patchSize, FileMapping::Access::Read, patch);

    // one frame, naming the size it rebuilds, within the window allowed
    const std::size_t frame = ZSTD_findFrameCompressedSize(patchBytes.data(), patchBytes.size());
    if (ZSTD_isError(frame))
        throw Error(QCoreApplication::translate("PatchApply", "damaged patch: %1").arg(ZstdProblem(frame)));
    if (frame != patchBytes.size())
        throw Error(QCoreApplication::translate("PatchApply", "damaged patch: bytes after its frame"));
    const unsigned long long named = ZSTD_getFrameContentSize(patchBytes.data(), patchBytes.size());
    if (named == ZSTD_CONTENTSIZE_ERROR || named == ZSTD_CONTENTSIZE_UNKNOWN)
        throw Error(QCoreApplication::translate("PatchApply",
                                                "damaged patch: it does not name the size it rebuilds"));
    if (named != static_cast<unsigned long long>(expectedSize))
        throw Error(QCoreApplication::translate("PatchApply", "the patch rebuilds %1 bytes, the file has %2")
                        .arg(named)
                        .arg(expectedSize));

    const std::unique_ptr<ZSTD_DCtx, DCtxFree> context(ZSTD_createDCtx());
    if (!context)
        throw Error(QCoreApplication::translate("PatchApply", "out of memory for the patch"));
    std::size_t status = ZSTD_DCtx_setParameter(context.get(), ZSTD_d_windowLogMax, MaxPatchWindowLog);
    // the output buffer stays the same from call to call: the decoder writes into it directly
    if (!ZSTD_isError(status))
        status = ZSTD_DCtx_setParameter(context.get(), ZSTD_d_stableOutBuffer, 1);
    if (!ZSTD_isError(status))
        status = ZSTD_DCtx_refPrefix(context.get(), sourceBytes.data(), sourceBytes.size());
    if (ZSTD_isError(status))
        throw Error(QCoreApplication::translate("PatchApply", "the patch cannot be applied: %1")
                        .arg(ZstdProblem(status)));

    UniqueFd outputFd = OpenRaw(output, kOpenReadWrite | kOpenCreateNew | kOpenNoFollow, 0644);
    if (!outputFd.valid())
        throw IoError::fromErrno(output, errno);
    TempFileGuard outputGuard(output);
    // the room is taken now: a full disk is an error here, never a fault while writing the mapping
    if (expectedSize > 0) {
        if (const int error = ReserveBytes(outputFd.get(), expectedSize); error != 0)
            throw IoError::fromErrno(output, error);
    }
    QByteArray digest;
    {
        const FileMapping result(outputFd.get(), expectedSize, FileMapping::Access::Write, output);
        digest = DecodeInto(context.get(), patchBytes, result);
    }
    if (outputFd.close() != 0)
        throw IoError::fromErrno(output, errno);
    outputGuard.keep();
    return digest;
}

} // namespace orvane
