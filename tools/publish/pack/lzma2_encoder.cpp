#include "tools/publish/pack/lzma2_encoder.h"

#include "tools/publish/pack/lzma2_stored.h"
#include "util/errors.h"

#include <QCoreApplication>

#include <algorithm>
#include <optional>

namespace orvane::publish {

namespace {

constexpr std::size_t OutSize = 64 << 10;

Error StartError(lzma_ret code) {
    return Error(
        QCoreApplication::translate("Lzma2Encoder", "cannot start the LZMA2 encoder (liblzma error %1)")
            .arg(int(code)));
}

QByteArray PropertyOf(const lzma_filter& filter) {
    std::uint32_t propertySize = 0;
    if (const lzma_ret r = lzma_properties_size(&propertySize, &filter); r != LZMA_OK || propertySize != 1)
        throw StartError(r);
    std::uint8_t property = 0;
    if (const lzma_ret r = lzma_properties_encode(&filter, &property); r != LZMA_OK)
        throw StartError(r);
    return QByteArray(1, char(property));
}

Error CodingError(lzma_ret code) {
    return Error(QCoreApplication::translate("Lzma2Encoder", "LZMA2 encoding failed (liblzma error %1)")
                     .arg(int(code)));
}

} // namespace

QByteArray Lzma2Properties(std::uint32_t dictionary) {
    lzma_options_lzma options{};
    options.dict_size = std::max<std::uint32_t>(dictionary, LZMA_DICT_SIZE_MIN);
    return PropertyOf(lzma_filter{LZMA_FILTER_LZMA2, &options});
}

Lzma2Encoder::Lzma2Encoder(int level, std::uint32_t dictionary)
    : stream_(new lzma_stream(LZMA_STREAM_INIT)),
      out_(std::make_unique_for_overwrite<std::uint8_t[]>(OutSize)), level_(std::clamp(level, 0, 9)) {
    restart(dictionary);
}

void Lzma2Encoder::restart(std::uint32_t dictionary) {
    lzma_options_lzma options{};
    if (lzma_lzma_preset(&options, std::uint32_t(level_)))
        throw Error(QCoreApplication::translate("Lzma2Encoder", "LZMA2 has no level %1").arg(level_));
    options.dict_size = std::max<std::uint32_t>(dictionary, LZMA_DICT_SIZE_MIN);
    const lzma_filter filters[2] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};

    properties_ = PropertyOf(filters[0]);

    // on a stream that was set up before, liblzma keeps its tables when their sizes stay the same and
    // only clears them: the fresh pages cost more than packing a small file
    if (const lzma_ret r = lzma_raw_encoder(stream_.get(), filters); r != LZMA_OK)
        throw StartError(r);
}

void Lzma2Encoder::feed(const char* data, std::size_t size, const Sink& sink) {
    stream_->next_in = reinterpret_cast<const std::uint8_t*>(data);
    stream_->avail_in = size;
    code(LZMA_RUN, sink);
}

void Lzma2Encoder::finish(const Sink& sink, bool endMark) {
    stream_->next_in = nullptr;
    stream_->avail_in = 0;
    if (endMark) {
        code(LZMA_FINISH, sink);
        return;
    }
    // each piece goes on but its last byte, held until the next one shows it was not the end mark
    std::optional<char> held;
    code(LZMA_FINISH, [&](const char* data, std::size_t size) {
        if (held)
            sink(&*held, 1);
        sink(data, size - 1);
        held = data[size - 1];
    });
    if (held != Lzma2EndMark)
        throw CodingError(LZMA_PROG_ERROR);
}

void Lzma2Encoder::code(lzma_action action, const Sink& sink) {
    for (;;) {
        stream_->next_out = out_.get();
        stream_->avail_out = OutSize;
        const lzma_ret r = lzma_code(stream_.get(), action);
        if (r != LZMA_OK && r != LZMA_STREAM_END)
            throw CodingError(r);
        if (const std::size_t made = OutSize - stream_->avail_out; made != 0)
            sink(reinterpret_cast<const char*>(out_.get()), made);
        // LZMA_RUN is done once the input is taken and the output had room to spare
        if (r == LZMA_STREAM_END || (action == LZMA_RUN && stream_->avail_in == 0 && stream_->avail_out != 0))
            return;
    }
}

} // namespace orvane::publish
