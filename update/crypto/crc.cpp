#include "update/crypto/crc.h"

#include "util/errors.h"
#include "util/file_ops.h"
#include "util/unique_fd.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <isa-l/crc.h>

#include <cerrno>
#include <memory>
#include <optional>

namespace orvane {

namespace {
// Read into one reused buffer that stays in the cache between the copy and the hash. Mapping the file
// instead costs a page-table change and a TLB flush on every window, which on a virtual machine with
// a second thread running costs several times the whole read. Below the allocator's mapping threshold,
// so taking the buffer maps nothing either.
constexpr std::size_t ReadBufferSize = 120 << 10;

// CRC-32 as arithmetic on polynomials over GF(2) modulo the generator, in the reflected bit order the
// checksum uses: bit 31 is x^0.
constexpr std::uint32_t ReflectedGenerator = 0xEDB88320u;
constexpr std::uint32_t XToThe0 = 1u << 31;

// a * b modulo the generator
std::uint32_t MultiplyModGenerator(std::uint32_t a, std::uint32_t b) {
    std::uint32_t product = 0;
    for (std::uint32_t bit = XToThe0; bit != 0; bit >>= 1) {
        if ((a & bit) != 0)
            product ^= b;
        b = (b & 1) != 0 ? (b >> 1) ^ ReflectedGenerator : b >> 1; // b * x
    }
    return product;
}

// x^(8 * bytes) modulo the generator: what a CRC register is multiplied by when `bytes` zero bytes
// pass through it.
std::uint32_t ShiftByBytes(std::uint64_t bytes) {
    std::uint32_t result = XToThe0;
    std::uint32_t square = XToThe0 >> 8; // x^8, then x^16, x^32, ...
    for (; bytes != 0; bytes >>= 1) {
        if ((bytes & 1) != 0)
            result = MultiplyModGenerator(result, square);
        square = MultiplyModGenerator(square, square);
    }
    return result;
}

} // namespace

std::uint32_t CombineCRC32(std::uint32_t first, std::uint32_t second, std::uint64_t secondLength) {
    return MultiplyModGenerator(ShiftByBytes(secondLength), first) ^ second;
}

std::uint32_t UpdateCRC32(std::uint32_t crc, const void* buffer, std::size_t length) {
    if (buffer == nullptr || length == 0)
        return crc;
    // the library inverts on entry and exit; undo both to carry the bare register
    return ~crc32_gzip_refl(~crc, static_cast<const unsigned char*>(buffer), length);
}

std::optional<std::uint32_t> FileCRC32(const QString& fileName, const std::function<bool()>& cancelled) {
    // a FIFO or device planted at the name must not hold the pass: opened without waiting, then refused
    const UniqueFd fd = OpenRaw(fileName, kOpenRead | kOpenNoBlock);
    if (!fd.valid())
        throw IoError::fromErrno(fileName, errno);
    FileStatus status;
    if (!StatusOf(fd.get(), status))
        throw IoError::fromErrno(fileName, errno);
    if (status.kind != NameKind::File)
        throw IoError(QCoreApplication::translate("Crc", "%1: not a plain file").arg(fileName));
    AdviseSequential(fd.get());
    return StreamCRC32(fd.get(), fileName, cancelled);
}

std::optional<std::uint32_t> StreamCRC32(int fd, const QString& name,
                                         const std::function<bool()>& cancelled) {
    const auto buffer = std::make_unique_for_overwrite<unsigned char[]>(ReadBufferSize);
    std::uint32_t crc = 0xFFFFFFFFu;
    for (;;) {
        if (cancelled())
            return std::nullopt;
        const std::size_t got = ReadSome(fd, buffer.get(), ReadBufferSize, name);
        if (got == 0)
            break;
        crc = UpdateCRC32(crc, buffer.get(), got);
    }
    return ~crc;
}

std::uint32_t FileCRC32(const QString& fileName) {
    return *FileCRC32(fileName, [] { return false; });
}

QString LocalCrcText(const QString& path) {
    return QFileInfo::exists(path) ? CrcText(FileCRC32(path)) : QStringLiteral("0");
}

} // namespace orvane
