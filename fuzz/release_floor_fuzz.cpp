// The release floor record on arbitrary bytes: whatever parses writes back to the same bytes and parses
// again to the same floor, which admits its own release and nothing below it.
#include "update/manifest/release_floor.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using orvane::ReleaseFloor;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<ReleaseFloor> parsed = ReleaseFloor::parse(bytes);
    if (!parsed)
        return 0;
    if (parsed->text() != bytes || parsed->serial < 0 || parsed->sha256.size() != 64)
        std::abort();
    const std::optional<ReleaseFloor> again = ReleaseFloor::parse(parsed->text());
    if (!again || *again != *parsed)
        std::abort();
    QByteArray other = parsed->sha256;
    other[0] = other[0] == 'a' ? 'b' : 'a';
    if (!parsed->admits(parsed->serial, parsed->sha256) || parsed->admits(parsed->serial, other) ||
        (parsed->serial > 0 && parsed->admits(parsed->serial - 1, parsed->sha256)))
        std::abort();
    return 0;
}
