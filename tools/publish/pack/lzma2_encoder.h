#pragma once

#include "update/archive/lzma_raw.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace orvane::publish {

// A raw LZMA2 encoder, as a 7z coder stores its stream: the chunks and their end marker, no container.
// Every piece of output goes to the sink given to feed() and finish(), at most 64 KiB at a time. One
// encoder packs one stream after the other: restart() begins the next.
// The 7z coder's one property byte for an LZMA2 dictionary of `dictionary` bytes, as the encoder
// reports it.
QByteArray Lzma2Properties(std::uint32_t dictionary);

class Lzma2Encoder final {
public:
    using Sink = std::function<void(const char*, std::size_t)>;

    // The preset of `level` (0 to 9) with its dictionary set to `dictionary` bytes. Raises Error when
    // liblzma refuses (memory).
    Lzma2Encoder(int level, std::uint32_t dictionary);

    // Drops the stream in progress, if any, and begins a new one with its dictionary set to `dictionary`
    // bytes. Raises Error as the constructor does.
    void restart(std::uint32_t dictionary);

    // The coder's one property byte, the dictionary's size class.
    QByteArray properties() const { return properties_; }

    void feed(const char* data, std::size_t size, const Sink& sink);
    // Ends the stream; nothing may be fed after. Without `endMark` the stream's last byte is left out,
    // for chunks that go on after it.
    void finish(const Sink& sink, bool endMark = true);

private:
    void code(lzma_action action, const Sink& sink);

    LzmaStream stream_;
    QByteArray properties_;
    std::unique_ptr<std::uint8_t[]> out_;
    int level_;
};

} // namespace orvane::publish
