#include "update/verify/ranged_crc.h"

#include "update/crypto/crc.h"
#include "util/errors.h"
#include "util/file_ops.h"
#include "util/parallel_tasks.h"
#include "util/unique_fd.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <sched.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace orvane {

namespace {
// as FileCRC32's: stays in the cache between the copy and the hash, one per thread
constexpr std::size_t ReadBufferSize = GameFileReadBuffer;
constexpr unsigned MostCheckThreads = 4;

// The CRC-32 of `length` bytes at `offset`, leaving the file position alone so that threads read apart.
std::optional<std::uint32_t> RangeCRC32(int fd, std::uint64_t offset, std::uint64_t length,
                                        const QString& path, const std::function<bool()>& stopNow) {
    const auto buffer = std::make_unique_for_overwrite<unsigned char[]>(ReadBufferSize);
    std::uint32_t crc = 0xFFFFFFFFu;
    while (length > 0) {
        if (stopNow())
            return std::nullopt;
        const std::size_t want = std::size_t(std::min<std::uint64_t>(length, ReadBufferSize));
        const std::size_t got = ReadSomeAt(fd, buffer.get(), want, qint64(offset), path);
        if (got == 0)
            throw IoError(
                QCoreApplication::translate("Crc", "%1: became shorter while it was read").arg(path));
        crc = UpdateCRC32(crc, buffer.get(), got);
        offset += std::uint64_t(got);
        length -= std::uint64_t(got);
    }
    return ~crc;
}

// The CRC-32 of the whole file read from its start through `buffer`. A short read at or past the size
// the file had when opened is its end: a small file costs one read.
std::optional<std::uint32_t> WholeCRC32(int fd, std::uint64_t size, const QString& path,
                                        const std::function<bool()>& cancelled,
                                        std::span<unsigned char> buffer) {
    std::uint32_t crc = 0xFFFFFFFFu;
    std::uint64_t done = 0;
    for (;;) {
        if (cancelled())
            return std::nullopt;
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw IoError::fromErrno(path, errno);
        if (got == 0)
            break;
        crc = UpdateCRC32(crc, buffer.data(), std::size_t(got));
        done += std::uint64_t(got);
        if (std::size_t(got) < buffer.size() && done >= size)
            break;
    }
    return ~crc;
}

std::optional<std::uint32_t> SplitCRC32(int fd, std::uint64_t size, const QString& path,
                                        const std::function<bool()>& cancelled, const CrcRanges& ranges) {
    const std::uint64_t step = std::max<std::uint64_t>(ranges.rangeBytes, 1);
    const std::size_t count = std::size_t((size + step - 1) / step);
    std::vector<std::uint32_t> crcs(count);
    std::atomic<bool> gaveUp{false};
    RunInParallel(count, ranges.threads, "orvane-crc-part",
                  [&](std::size_t i, const std::atomic<bool>& abandon) {
                      const std::uint64_t offset = i * step;
                      const std::optional<std::uint32_t> crc =
                          RangeCRC32(fd, offset, std::min(step, size - offset), path,
                                     [&] { return gaveUp.load() || abandon.load() || cancelled(); });
                      if (crc)
                          crcs[i] = *crc;
                      else
                          gaveUp = true;
                  });
    if (gaveUp.load())
        return std::nullopt;
    std::uint32_t whole = 0; // the CRC-32 of no bytes
    for (std::size_t i = 0; i < count; ++i)
        whole = CombineCRC32(whole, crcs[i], std::min(step, size - i * step));
    return whole;
}

} // namespace

CrcRanges CheckCrcRanges() {
    CrcRanges ranges;
    ranges.threads = std::min(UsableCores(), MostCheckThreads);
    return ranges;
}

std::optional<GameFileCrc> GameFileCRC32(const QString& path, const std::function<bool()>& cancelled,
                                         const CrcRanges& ranges, std::span<unsigned char> buffer) {
    // without waiting for a FIFO's writer, and never through a link planted at the name
    const UniqueFd closer = OpenRaw(path, kOpenRead | kOpenNoBlock | kOpenNoFollow);
    const int fd = closer.get();
    if (fd < 0 && errno == ENOENT)
        return GameFileCrc{};
    if (fd < 0 && errno == ELOOP)
        throw IoError(QCoreApplication::translate("Crc", "%1: a link, not a plain file").arg(path));
    if (fd < 0)
        throw IoError::fromErrno(path, errno);
    FileStatus info;
    if (!StatusOf(fd, info))
        throw IoError::fromErrno(path, errno);
    if (info.kind != NameKind::File)
        throw IoError(QCoreApplication::translate("Crc", "%1: not a plain file").arg(path));
    const auto size = std::uint64_t(info.size);
    std::optional<std::uint32_t> crc;
    // read once, front to back (each range of a split file too): the kernel reads ahead further
    AdviseSequential(fd);
    if (ranges.threads > 1 && size >= ranges.threshold && size > ranges.rangeBytes) {
        crc = SplitCRC32(fd, size, path, cancelled, ranges);
    } else if (buffer.empty()) {
        const auto own = std::make_unique_for_overwrite<unsigned char[]>(ReadBufferSize);
        crc = WholeCRC32(fd, size, path, cancelled, {own.get(), ReadBufferSize});
    } else {
        crc = WholeCRC32(fd, size, path, cancelled, buffer);
    }
    if (!crc)
        return std::nullopt;
    return GameFileCrc{true, *crc, size};
}

} // namespace orvane
