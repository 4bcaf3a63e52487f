#include "update/patch/patch_apply.h"

#include "util/errors.h"
#include "util/file_mapping.h"
#include "util/temp_file.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <zstd.h>

namespace orvane {
namespace {

struct DCtxFree {
    void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
};

QString ZstdProblem(std::size_t code) {
    return QString::fromLatin1(ZSTD_getErrorName(code));
}

} // namespace

void ApplyPatch(const QString& source, const QString& patch, const QString& output, qint64 expectedSize) {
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
    if (!ZSTD_isError(status))
        status = ZSTD_DCtx_refPrefix(context.get(), sourceBytes.data(), sourceBytes.size());
    if (ZSTD_isError(status))
        throw Error(QCoreApplication::translate("PatchApply", "the patch cannot be applied: %1")
                        .arg(ZstdProblem(status)));

    const QByteArray outputName = QFile::encodeName(output);
    UniqueFd outputFd(
        ::open(outputName.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!outputFd.valid())
        throw IoError::fromErrno(output, errno);
    TempFileGuard outputGuard(outputName);
    // the room is taken now: a full disk is an error here, never a fault while writing the mapping
    if (expectedSize > 0) {
        if (const int error = ::posix_fallocate(outputFd.get(), 0, expectedSize); error != 0)
            throw IoError::fromErrno(output, error);
    }
    {
        const FileMapping result(outputFd.get(), expectedSize, FileMapping::Access::Write, output);
        char empty = 0;
        const std::size_t rebuilt = ZSTD_decompressDCtx(context.get(), result.size() ? result.data() : &empty,
                                                        result.size(), patchBytes.data(), patchBytes.size());
        if (ZSTD_isError(rebuilt))
            throw Error(QCoreApplication::translate("PatchApply", "the patch cannot be applied: %1")
                            .arg(ZstdProblem(rebuilt)));
        if (rebuilt != result.size())
            throw Error(
                QCoreApplication::translate("PatchApply", "the patch rebuilt %1 bytes, the file has %2")
                    .arg(rebuilt)
                    .arg(expectedSize));
        result.sync(output);
    }
    if (outputFd.close() != 0)
        throw IoError::fromErrno(output, errno);
    outputGuard.keep();
}

} // namespace orvane
