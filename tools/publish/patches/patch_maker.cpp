/*
 * Compresses the new version with zstd while the old one serves as its prefix, so content they
 * share becomes references to the old file. Both are mapped into memory and the frame is made in a
 * single call. Only a pair too large for the window gives an empty result; zstd's failures pass
 * through Check and become Error.
 */
#include "tools/publish/patches/patch_maker.h"

#include "update/patch/patch_apply.h"
#include "util/errors.h"
#include "util/file_mapping.h"

#include <QCoreApplication>

#include <bit>
#include <memory>
#include <zstd.h>

namespace orvane::publish {
namespace {

// zstd's smallest window, 1 KiB
constexpr int SmallestWindowLog = 10;

struct CCtxFree {
    void operator()(ZSTD_CCtx* context) const { ZSTD_freeCCtx(context); }
};

// zstd returns sizes and error codes in the same type, so a result must pass here before it is
// used as a size.
void Check(std::size_t status) {
    if (ZSTD_isError(status))
        throw Error(QCoreApplication::translate("PatchMaker", "the patch cannot be made: %1")
                        .arg(QString::fromLatin1(ZSTD_getErrorName(status))));
}

} // namespace

std::optional<QByteArray> MakePatch(const QString& source, const QString& target, int level) {
    qint64 sourceSize = 0;
    qint64 targetSize = 0;
    const UniqueFd sourceFd = OpenRegularFile(source, sourceSize);
    const UniqueFd targetFd = OpenRegularFile(target, targetSize);
    // a match may reach from the end of the new version back to the start of the old one
    const auto reach = static_cast<quint64>(sourceSize) + static_cast<quint64>(targetSize);
    if (reach > (quint64(1) << MaxPatchWindowLog))
        return std::nullopt;
    // The smallest power of two that covers `reach`: 1048576 gives 20, 1048577 gives 21. Two empty
    // files count as 1 and end at the minimum of 10.
    const int windowLog = std::max<int>(SmallestWindowLog, std::bit_width(std::max<quint64>(reach, 1) - 1));

    const FileMapping sourceBytes(sourceFd.get(), sourceSize, FileMapping::Access::Read, source);
    const FileMapping targetBytes(targetFd.get(), targetSize, FileMapping::Access::Read, target);
    const std::unique_ptr<ZSTD_CCtx, CCtxFree> context(ZSTD_createCCtx());
    if (!context)
        throw Error(QCoreApplication::translate("PatchMaker", "the patch cannot be made: out of memory"));
    Check(ZSTD_CCtx_setParameter(context.get(), ZSTD_c_compressionLevel, level));
    // Set explicitly, this takes precedence over the window the level would choose.
    Check(ZSTD_CCtx_setParameter(context.get(), ZSTD_c_windowLog, windowLog));
    Check(ZSTD_CCtx_setParameter(context.get(), ZSTD_c_enableLongDistanceMatching, 1));
    Check(ZSTD_CCtx_setParameter(context.get(), ZSTD_c_checksumFlag, 1));
    Check(ZSTD_CCtx_setParameter(context.get(), ZSTD_c_contentSizeFlag, 1));
    // zstd refers to the prefix without copying it, and for the next frame only, so the mapping
    // must live until ZSTD_compress2 returns.
    Check(ZSTD_CCtx_refPrefix(context.get(), sourceBytes.data(), sourceBytes.size()));

    // The bound is zstd's worst case, so even content that does not compress fits.
    QByteArray patch(qsizetype(ZSTD_compressBound(targetBytes.size())), Qt::Uninitialized);
    // Gives an empty new version a valid pointer to pass along with size 0.
    const char none = 0;
    const std::size_t made =
        ZSTD_compress2(context.get(), patch.data(), std::size_t(patch.size()),
                       targetBytes.size() ? targetBytes.data() : &none, targetBytes.size());
    Check(made);
    patch.truncate(qsizetype(made));
    return patch;
}

} // namespace orvane::publish
