#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

namespace orvane {

// What a StreamingUnpack made of an archive whose every byte went through it.
struct StreamedItem {
    qint64 packedSize = 0; // of the LZMA2 stream that starts right after the start header, end mark included
    qint64 size = 0;       // written to the staged file
    std::uint32_t crc = 0; // standard CRC-32 of those bytes
    QByteArray sha256Hex;  // of those bytes, lower-case
};

struct StreamingLimits {
    qint64 maxBytes = 0;                    // the stream may unpack to no more (the file's signed size)
    quint64 dictionary = quint64(32) << 20; // each block's decoder, further shrunk to maxBytes
    qint64 pendingBytes = qint64(64) << 20; // received and not yet decoded, every block together
    unsigned threads = 0;                   // decoders at once; 0: from the cores and the dictionaries
};

// Lets one StreamingUnpack of a pass at a time run its threads, so that a pass holds the memory of one at
// most, whatever its list asks for; the others give up at begin() and their archives are unpacked after
// their download. Any thread.
class StreamingTurn final {
public:
    bool take() { return !taken_.exchange(true); }
    void give() { taken_.store(false); }

private:
    std::atomic<bool> taken_{false};
};

// Unpacks the one item of a 7z archive while the archive arrives, for archives whose content is one
// LZMA2 stream in blocks that each reset the dictionary (as 7-Zip packs on several threads). The
// archive's headers, which name the coder, its dictionary and the sizes, stand at its end: the stream is
// decoded speculatively from offset 32 on, every block on a decoder of its own with a dictionary of
// limits.dictionary, into a new staged file, hashed (CRC-32 and SHA-256) in order as its front grows.
// finish() gives what came out; the caller must then compare it with the headers of the archive, which
// by then is whole, and with the signed hashes before the file is used.
//
// Bounded whatever the server sends: the chunk headers may promise no more than limits.maxBytes in all,
// the bytes waiting for a decoder no more than limits.pendingBytes (the feeder waits beyond that),
// each dictionary no more than limits.dictionary. Anything unexpected (not a 7z start, not an LZMA2
// stream, a data error, a piece out of order as a continued or restarted download sends, a write that
// fails) abandons the streaming: its threads end, the staged file is removed, finish() gives none and
// says why, and the caller unpacks the archive once it is whole instead.
//
// Threads: begin() and piece() run on the feeder's (the transfer thread); finish() and the destructor on
// another (the pass's) once the feeder is done with the object, with a lock between (the queue's take());
// pieces that come after finish() are ignored. The decoders ("orvane-unpack", up to limits.threads)
// and the hasher ("orvane-unpack-sha") are started by begin() and piece() and joined by finish() or the
// destructor. A raised `stop` abandons it within one output chunk.
class StreamingUnpack final {
public:
    // `turn`, when given, is shared with the other StreamingUnpacks of the pass: begin() takes it or gives
    // up, finish() or the destructor gives it back once every thread has ended.
    StreamingUnpack(StreamingLimits limits, const std::atomic<bool>& stop,
                    std::shared_ptr<StreamingTurn> turn = nullptr);
    // Abandons what is under way and removes the staged file unless finish() handed it over.
    ~StreamingUnpack();
    Q_DISABLE_COPY_MOVE(StreamingUnpack)

    // The staged file to write: whatever stands at `staged` is removed, a new file made (never
    // through a link). An error abandons the streaming.
    void begin(const QString& staged);
    // The archive's next `length` bytes, at `offset`.
    void piece(qint64 offset, const char* data, qsizetype length);

    // Waits for the decoders and the hasher and gives what they made, the staged file (closed) then
    // being the caller's to remove or rename; none when the streaming was abandoned or the stream did not
    // end (abandonReason() says why), the file then removed.
    std::optional<StreamedItem> finish();
    QString abandonReason() const;
    // Whether any byte was fed to the decoders.
    bool started() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace orvane
