#pragma once

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

namespace orvane {

// A run of an LZMA2 stream that a decoder can start on afresh: it begins with a chunk that resets the
// dictionary, as 7-Zip's encoder does at every block it packs on a thread of its own.
struct Lzma2Block {
    qint64 packedOffset = 0; // in the stream
    qint64 packedSize = 0;   // without the stream's end mark
    qint64 unpackedOffset = 0;
    qint64 unpackedSize = 0;
};

// The blocks of the raw LZMA2 stream `packed`, read from its chunk headers alone (nothing is
// decoded), joined into runs of at least `minimumBlock` unpacked bytes, the last excepted. None unless
// the headers describe a whole stream: it starts with a dictionary reset, every chunk lies within
// `packed`, the end mark is its last byte, and the chunks unpack to `unpackedSize` bytes in all.
std::optional<std::vector<Lzma2Block>> SplitLzma2Blocks(QByteArrayView packed, qint64 unpackedSize,
                                                        qint64 minimumBlock);

// How an LZMA2 stream is decoded on several threads. Every thread reads it; none changes it.
struct Lzma2DecodeJob {
    QByteArrayView packed;          // the whole stream
    std::vector<Lzma2Block> blocks; // from SplitLzma2Blocks
    quint8 dictionaryProperty = 0;  // the coder's one property byte in a 7z archive
    int fd = -1;                    // a new file: each block is written at its unpacked offset
    QString target;                 // the file's name, for errors
    unsigned threads = 1;
    const std::atomic<bool>* stop = nullptr; // looked at between output chunks
};

// Decodes every block of `job` on up to `job.threads` threads at once and returns the standard CRC-32
// of the whole output. The calling thread (a pass's) decodes too; the helpers ("orvane-lzma2") have all
// ended when this returns or raises. Raises ArchiveError when a block's data is damaged or decodes to
// another size than its chunk headers promise, when memory runs out on any of the threads, or when
// `stop` was raised; IoError when the file cannot be written. The first failure stops the other blocks.
// Memory: one dictionary (no larger than its block) and one output buffer per thread.
std::uint32_t DecodeLzma2Blocks(const Lzma2DecodeJob& job);

// Threads worth giving to `blocks` packed with `dictionaryProperty`: no more than the blocks, the
// cores the process may run on, and what keeps the decoders' dictionaries within a few hundred MiB.
unsigned Lzma2DecodeThreads(const std::vector<Lzma2Block>& blocks, quint8 dictionaryProperty);

} // namespace orvane
