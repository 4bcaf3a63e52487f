/*
 * Turns a 7z coder's stored properties into a ready raw decoder, capping the dictionary before
 * liblzma allocates it.
 */
#include "update/archive/lzma_raw.h"

#include <algorithm>
#include <cstdlib>

namespace orvane {

void LzmaStreamFree::operator()(lzma_stream* stream) const {
    // Releases only what liblzma allocated inside the stream; the struct itself came from new.
    lzma_end(stream);
    delete stream;
}

LzmaStream OpenRawLzmaDecoder(lzma_vli filter, QByteArrayView properties, quint64 unpackedSize) {
    lzma_filter filters[2] = {{filter, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (lzma_properties_decode(&filters[0], nullptr, reinterpret_cast<const uint8_t*>(properties.data()),
                               size_t(properties.size())) != LZMA_OK)
        return nullptr;
    // Given no allocator, liblzma takes the options from malloc, so free must release them.
    struct Free {
        void operator()(void* memory) const { std::free(memory); }
    };
    const std::unique_ptr<void, Free> ownedOptions(filters[0].options);
    auto* options = static_cast<lzma_options_lzma*>(filters[0].options);
    // A 64 MiB dictionary becomes 1 MiB for 1 MiB of output, and 4 KiB for 100 bytes.
    options->dict_size = std::uint32_t(
        std::min<quint64>(options->dict_size, std::max<quint64>(unpackedSize, LZMA_DICT_SIZE_MIN)));
    LzmaStream stream(new lzma_stream(LZMA_STREAM_INIT));
    if (lzma_raw_decoder(stream.get(), filters) != LZMA_OK)
        return nullptr;
    return stream;
}

} // namespace orvane
