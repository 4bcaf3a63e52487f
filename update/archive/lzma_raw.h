#pragma once

#include <QByteArrayView>
#include <QtGlobal>

#include <lzma.h>

#include <memory>

namespace orvane {

struct LzmaStreamFree {
    void operator()(lzma_stream* stream) const;
};
using LzmaStream = std::unique_ptr<lzma_stream, LzmaStreamFree>;

// A raw liblzma decoder for a 7z coder: `filter` (LZMA_FILTER_LZMA1 or LZMA_FILTER_LZMA2) with the
// properties as the archive stores them. Its dictionary is no larger than `unpackedSize` bytes need,
// whatever the properties ask for. Null when the properties are not the filter's or memory is short.
LzmaStream OpenRawLzmaDecoder(lzma_vli filter, QByteArrayView properties, quint64 unpackedSize);

} // namespace orvane
