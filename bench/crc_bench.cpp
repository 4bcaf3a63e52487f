// CRC-32 throughput: UpdateCRC32 in memory against the byte-wise table method and libdeflate's CRC-32,
// FileCRC32 from the page cache, and a plain read loop of the same file (the ceiling FileCRC32 can
// reach).
#include "update/crypto/crc.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <benchmark/benchmark.h>
#include <libdeflate.h>

#include <array>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

// Fills the buffer from a 32-bit xorshift generator with a fixed seed, so each run checksums the
// same bytes. The seed must not be zero: shifts and XORs of zero give zero again, and the buffer
// would be all zeros.
std::vector<unsigned char> Data(std::size_t size) {
    std::vector<unsigned char> data(size);
    std::uint32_t x = 2463534242u;
    for (auto& b : data) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        b = static_cast<unsigned char>(x);
    }
    return data;
}

// Generated on the first call and kept until exit. The benchmarks call this before their timed
// loops, so the filling is not measured.
const std::vector<unsigned char>& Buffer() {
    static const auto data = Data(256u << 20);
    return data;
}

void BM_UpdateCRC32_256MiB(benchmark::State& state) {
    const auto& data = Buffer();
    for (auto _ : state)
        benchmark::DoNotOptimize(orvane::UpdateCRC32(0xFFFFFFFFu, data.data(), data.size()));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(data.size()));
}
BENCHMARK(BM_UpdateCRC32_256MiB)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_TableCRC32_256MiB(benchmark::State& state) {
    std::array<std::uint32_t, 256> table{};
    // Each entry is its index after eight steps of the bit-reversed CRC polynomial. For i = 128,
    // seven shifts leave 1, and the eighth shifts that out and XORs, so table[128] is 0xEDB88320.
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t r = i;
        for (int k = 0; k < 8; ++k)
            r = (r & 1) ? (r >> 1) ^ 0xEDB88320u : r >> 1;
        table[i] = r;
    }
    const auto& data = Buffer();
    for (auto _ : state) {
        std::uint32_t crc = 0xFFFFFFFFu;
        for (const unsigned char b : data)
            crc = (crc >> 8) ^ table[(crc ^ b) & 0xFF];
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(data.size()));
}
BENCHMARK(BM_TableCRC32_256MiB)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_LibdeflateCRC32_256MiB(benchmark::State& state) {
    // libdeflate inverts the CRC on the way in and out itself, so it starts from 0 where the other
    // two start from 0xFFFFFFFF.
    const auto& data = Buffer();
    for (auto _ : state)
        benchmark::DoNotOptimize(libdeflate_crc32(0, data.data(), data.size()));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(data.size()));
}
BENCHMARK(BM_LibdeflateCRC32_256MiB)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The file stays on disk after the run, and a later run takes it as it is when its size is exactly
// 1 GiB; the content is not compared.
QString BigFile() {
    static const QString path = [] {
        const char* dir = std::getenv("ORVANE_BENCH_DIR");
        QString p = QString::fromLocal8Bit(dir ? dir : "/tmp") + QStringLiteral("/orvane-crc-1GiB.bin");
        QFile f(p);
        if (!f.exists() || f.size() != (1ll << 30)) {
            f.open(QIODevice::WriteOnly | QIODevice::Truncate);
            const auto& data = Buffer();
            // Four times the 256 MiB buffer gives the 1 << 30 bytes tested above. The file
            // benchmarks also count 1 << 30 bytes per iteration, so a new size must be changed in
            // all these places.
            for (int i = 0; i < 4; ++i)
                f.write(reinterpret_cast<const char*>(data.data()), qint64(data.size()));
        }
        return p;
    }();
    return path;
}

void BM_FileCRC32_1GiB(benchmark::State& state) {
    const QString path = BigFile();
    orvane::FileCRC32(path); // warm the page cache
    for (auto _ : state)
        benchmark::DoNotOptimize(orvane::FileCRC32(path));
    state.SetBytesProcessed(std::int64_t(state.iterations()) << 30);
}
BENCHMARK(BM_FileCRC32_1GiB)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ReadLoop_1GiB(benchmark::State& state) {
    const QByteArray path = QFile::encodeName(BigFile());
    const auto buffer = std::make_unique<unsigned char[]>(1 << 20);
    for (auto _ : state) {
        const int fd = ::open(path.constData(), O_RDONLY);
        // The clobber makes the compiler assume that the buffer's bytes are used, though nothing
        // here looks at them.
        while (::read(fd, buffer.get(), 1 << 20) > 0)
            benchmark::ClobberMemory();
        ::close(fd);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) << 30);
}
BENCHMARK(BM_ReadLoop_1GiB)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
