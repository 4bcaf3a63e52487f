// Deterministic benchmark data: semi-compressible file content, a game tree with its manifest.
//   bench_gen file <path> <bytes> <seed>
//   bench_gen tree <dir> <total MiB> <files> <flag c|n> [<first index> [even]]
// The tree's files are named data/dNN/fNNNNN.bin with mixed sizes (most 10-200 KiB, one in a hundred
// large, sharing the rest), or with sizes around the mean when "even"; the manifest updates.lst in
// <dir> lists them.
#include "update/crypto/crc.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Random {
    std::uint64_t s;
    explicit Random(std::uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
    std::uint64_t Next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }
};

// Half of the 4 KiB pages are noise, the other half repeat one of a few text-like pages: 7-Zip packs it
// to about half, quickly enough to make a gigabyte of archives in a benchmark run.
class Content {
public:
    explicit Content(std::uint64_t seed) : random_(seed) {
        static const std::array<const char*, 16> words = {
            "sword ", "shield ", "armor ", "potion ", "scroll ", "quest ", "dragon ", "castle ",
            "mana ",  "skill ",  "level ", "guild\n", "knight ", "mage ",  "stone ",  "texture\n"};
        for (auto& page : pages_) {
            for (std::size_t at = 0; at < page.size();) {
                const char* word = words[random_.Next() % words.size()];
                const std::size_t n = std::min(std::strlen(word), page.size() - at);
                std::memcpy(page.data() + at, word, n);
                at += n;
            }
        }
    }

    void Fill(unsigned char* out, std::size_t size) {
        for (std::size_t page = 0; page < size; page += 4096) {
            const std::size_t n = std::min<std::size_t>(4096, size - page);
            const std::uint64_t pick = random_.Next();
            if (pick % 2 == 0) {
                std::memcpy(out + page, pages_[(pick >> 8) % pages_.size()].data(), n);
                continue;
            }
            for (std::size_t at = 0; at < n; at += 8) {
                const std::uint64_t v = random_.Next();
                std::memcpy(out + page + at, &v, std::min<std::size_t>(8, n - at));
            }
        }
    }

private:
    Random random_;
    std::array<std::array<char, 4096>, 8> pages_{};
};

// Writes `size` bytes of content and returns their CRC-32.
std::uint32_t WriteFile(const std::filesystem::path& path, std::uint64_t size, std::uint64_t seed) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        std::perror(path.c_str());
        std::exit(1);
    }
    Content content(seed);
    std::vector<unsigned char> block(4 << 20);
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::uint64_t done = 0; done < size;) {
        const std::size_t n = std::size_t(std::min<std::uint64_t>(block.size(), size - done));
        content.Fill(block.data(), n);
        crc = orvane::UpdateCRC32(crc, block.data(), n);
        if (std::fwrite(block.data(), 1, n, f) != n) {
            std::perror(path.c_str());
            std::exit(1);
        }
        done += n;
    }
    if (std::fclose(f) != 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
    return ~crc;
}

int Tree(const std::filesystem::path& dir, std::uint64_t totalMiB, int files, char flag, int first,
         bool even) {
    const std::uint64_t total = totalMiB << 20;
    // most files between 10 and 200 KiB (a mean of 105 KiB, shrunk for small totals); one in a hundred
    // is big and shares what is left (50-300 MiB each at the full size)
    Random random(1000 + std::uint64_t(first));
    std::vector<std::uint64_t> sizes(std::size_t(files), 0);
    const int big = std::max(1, files / 100);
    const int small = files - big;
    const std::uint64_t scale =
        std::min<std::uint64_t>(1024, total / 4 / std::uint64_t(small) * 1024 / (105 << 10));
    std::uint64_t smallTotal = 0;
    for (int i = 0; i < files; ++i) {
        if (i % (files / big) == 0 && i / (files / big) < big)
            continue;
        sizes[std::size_t(i)] = ((10 << 10) + random.Next() % (190 << 10)) * scale / 1024;
        smallTotal += sizes[std::size_t(i)];
    }
    std::uint64_t bigTotal = total - smallTotal;
    for (int i = 0; i < big; ++i) {
        const std::uint64_t share = bigTotal / std::uint64_t(big - i);
        const std::uint64_t size = i + 1 == big ? bigTotal : share / 2 + random.Next() % (share + 1);
        sizes[std::size_t(i * (files / big))] = size;
        bigTotal -= size;
    }
    if (even) { // sizes between half and one and a half of the mean
        const std::uint64_t mean = total / std::uint64_t(files);
        for (auto& size : sizes)
            size = mean / 2 + random.Next() % (mean + 1);
    }
    std::filesystem::create_directories(dir);
    std::string manifest = "[files]\r\nfcount=";
    manifest.append(std::to_string(files)).append("\r\n");
    for (int i = 0; i < files; ++i) {
        const int index = first + i;
        char folder[16], name[32];
        std::snprintf(folder, sizeof folder, "d%02d", index % 30);
        std::snprintf(name, sizeof name, "f%05d.bin", index);
        std::filesystem::create_directories(dir / "data" / folder);
        const std::uint32_t crc =
            WriteFile(dir / "data" / folder / name, sizes[std::size_t(i)], std::uint64_t(index) + 7);
        char line[160];
        std::snprintf(line, sizeof line, "F%d=data\\%s\\%s|%u|%llu|%c\r\n", i + 1, folder, name,
                      unsigned(crc), static_cast<unsigned long long>(sizes[std::size_t(i)]), flag);
        manifest.append(line);
    }
    manifest += "[misc]\r\nModifyHost=0\r\n";
    std::FILE* f = std::fopen((dir / "updates.lst").c_str(), "wb");
    if (f == nullptr || std::fwrite(manifest.data(), 1, manifest.size(), f) != manifest.size() ||
        std::fclose(f) != 0) {
        std::perror("updates.lst");
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "file" && argc == 5) {
        WriteFile(argv[2], std::strtoull(argv[3], nullptr, 10), std::strtoull(argv[4], nullptr, 10));
        return 0;
    }
    if (mode == "tree" && argc >= 6 && argc <= 8 && (argv[5][0] == 'c' || argv[5][0] == 'n'))
        return Tree(argv[2], std::strtoull(argv[3], nullptr, 10), std::atoi(argv[4]), argv[5][0],
                    argc >= 7 ? std::atoi(argv[6]) : 1, argc == 8 && std::string(argv[7]) == "even");
    std::fprintf(
        stderr,
        "usage: %s file <path> <bytes> <seed> | tree <dir> <total MiB> <files> <c|n> [first [even]]\n",
        argv[0]);
    return 2;
}
