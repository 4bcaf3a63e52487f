#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvane::publish {

// The parts of a file held whole that are not worth coding: a head and a tail of noise, already
// packed or random bytes, that LZMA2 can store as they are. Telling them costs a byte histogram and a
// look for repeats, far less than coding them. The body between them is coded as one stream, so no
// repeat across the file is lost; a noisy stretch within it is coded too.
struct IncompressibleEnds {
    std::size_t head = 0; // bytes from the start
    std::size_t tail = 0; // bytes before the end; 0 when the head is the whole file
};

// Finds the incompressible ends of one file after the other, keeping its table of earlier strings
// from one to the next. Used by one thread at a time.
class IncompressibleFinder final {
public:
    // Blocks of this many bytes are judged one by one; the last one takes the rest of the file, and a
    // file shorter than one is one block. A file under 256 bytes is always coded.
    static constexpr std::size_t Block = 1024;

    IncompressibleFinder();

    IncompressibleEnds find(const char* data, std::size_t size);

private:
    // Marks in `repeated` (bytes per block) where the data repeats an earlier string of 8 bytes or
    // more, at both ends of the repeat.
    void markRepeats(const unsigned char* data, std::size_t size, std::vector<std::uint32_t>& repeated);

    // How many bits a byte-by-byte entropy coder saves on the block against storing it.
    double orderZeroSavingBits(const unsigned char* data, std::size_t size) const;

    std::vector<double> nLog2n_;           // n * log2(n) for every count a block can hold
    std::vector<std::uint32_t> positions_; // an earlier position + 1 for each hash of 8 bytes
    std::vector<std::uint32_t> repeated_;
};

} // namespace orvane::publish
