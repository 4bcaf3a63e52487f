// The kept manifest's validator record on arbitrary bytes: whatever parses writes back to the same bytes
// and parses again to the same record, and the request headers made of it are single printable lines.
#include "fuzz/fuzz_support.h"
#include "update/manifest/kept_manifest.h"

#include <algorithm>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using orvane::ManifestValidators;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<ManifestValidators> parsed = ManifestValidators::parse(bytes);
    if (!parsed)
        return 0;
    if (parsed->text() != bytes || parsed->size < 0 ||
        (parsed->etag.isEmpty() && parsed->lastModified.isEmpty()))
        std::abort();
    const std::optional<ManifestValidators> again = ManifestValidators::parse(parsed->text());
    if (!again || *again != *parsed)
        std::abort();
    for (const QByteArray& header : parsed->conditionalHeaders()) {
        if (!std::all_of(header.begin(), header.end(), [](char c) { return c >= 0x20 && c <= 0x7e; }))
            std::abort();
    }
    return 0;
}
