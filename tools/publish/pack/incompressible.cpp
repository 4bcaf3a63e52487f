#include "tools/publish/pack/incompressible.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

namespace orvane::publish {

namespace {

// A block of random bytes saves about 180 bits (the histogram's own noise, deviation about 16) in
// this measure; anything saving more than this is left to the coder.
constexpr double MaxSavingBits = 256;
// Bytes of a block found elsewhere in the file that make it worth coding.
constexpr std::uint32_t MaxRepeatedBytes = 16;
constexpr std::size_t MatchLength = 8;
// Shorter files are coded: too short for the histogram to tell noise from text, and cheap to code.
constexpr std::size_t MinStoredFile = 256;
constexpr std::size_t InsertStep = 4; // so a repeat of 11 bytes or more is always found

std::uint64_t Load64(const unsigned char* p) {
    std::uint64_t value = 0;
    std::memcpy(&value, p, sizeof value);
    return value;
}

std::size_t BlockCount(std::size_t size) {
    return std::max<std::size_t>(size / IncompressibleFinder::Block, 1);
}

std::size_t BlockOf(std::size_t position, std::size_t blocks) {
    return std::min(position / IncompressibleFinder::Block, blocks - 1);
}

} // namespace

IncompressibleFinder::IncompressibleFinder() : nLog2n_(Block * 2) {
    for (std::size_t n = 2; n < nLog2n_.size(); ++n)
        nLog2n_[n] = double(n) * std::log2(double(n));
}

double IncompressibleFinder::orderZeroSavingBits(const unsigned char* data, std::size_t size) const {
    std::array<std::uint32_t, 256> counts{};
    for (std::size_t i = 0; i < size; ++i)
        ++counts[data[i]];
    // bits of the ideal code: size * log2(size) - sum of count * log2(count)
    double sum = 0;
    for (const std::uint32_t count : counts)
        sum += nLog2n_[count];
    return double(size) * 8 - (nLog2n_[size] - sum);
}

void IncompressibleFinder::markRepeats(const unsigned char* data, std::size_t size,
                                       std::vector<std::uint32_t>& repeated) {
    if (size < MatchLength * 2)
        return;
    const std::size_t blocks = repeated.size();
    const int bits = std::max(8, int(std::bit_width(size / InsertStep)));
    if (positions_.size() < (std::size_t(1) << bits))
        positions_.assign(std::size_t(1) << bits, 0);
    const auto mark = [&](std::size_t from, std::size_t length) {
        for (std::size_t end = from + length; from < end;) {
            const std::size_t block = BlockOf(from, blocks);
            const std::size_t blockEnd = block + 1 == blocks ? size : (block + 1) * Block;
            const std::size_t upto = std::min(end, blockEnd);
            repeated[block] += std::uint32_t(upto - from);
            from = upto;
        }
    };
    // entries left by an earlier file are harmless: a match is checked on these bytes, before here
    for (std::size_t p = 0; p + MatchLength <= size;) {
        const std::uint64_t word = Load64(data + p);
        const std::size_t slot = std::size_t((word * 0x9E3779B97F4A7C15ull) >> (64 - bits));
        const std::uint32_t earlier = positions_[slot];
        if (earlier != 0 && earlier - 1 < p && Load64(data + earlier - 1) == word) {
            const std::size_t q = earlier - 1;
            std::size_t length = MatchLength;
            while (p + length < size && data[q + length] == data[p + length])
                ++length;
            mark(q, std::min(length, p - q));
            mark(p, length);
            p += length;
            continue;
        }
        if (p % InsertStep == 0)
            positions_[slot] = std::uint32_t(p + 1);
        ++p;
    }
}

IncompressibleEnds IncompressibleFinder::find(const char* bytes, std::size_t size) {
    if (size < MinStoredFile || size > UINT32_MAX)
        return {};
    const auto* data = reinterpret_cast<const unsigned char*>(bytes);
    const std::size_t blocks = BlockCount(size);
    repeated_.assign(blocks, 0);
    markRepeats(data, size, repeated_);
    const auto blockStart = [&](std::size_t block) { return block * Block; };
    const auto blockEnd = [&](std::size_t block) { return block + 1 == blocks ? size : (block + 1) * Block; };
    const auto storable = [&](std::size_t block) {
        return repeated_[block] < MaxRepeatedBytes &&
               orderZeroSavingBits(data + blockStart(block), blockEnd(block) - blockStart(block)) <=
                   MaxSavingBits;
    };
    std::size_t headBlocks = 0;
    while (headBlocks < blocks && storable(headBlocks))
        ++headBlocks;
    if (headBlocks == blocks)
        return {size, 0};
    std::size_t tailBlocks = 0;
    while (tailBlocks < blocks - headBlocks - 1 && storable(blocks - 1 - tailBlocks))
        ++tailBlocks;
    return {headBlocks == 0 ? 0 : blockEnd(headBlocks - 1),
            tailBlocks == 0 ? 0 : size - blockStart(blocks - tailBlocks)};
}

} // namespace orvane::publish
