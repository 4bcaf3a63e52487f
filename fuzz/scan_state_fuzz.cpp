// The publisher's scan record on arbitrary bytes: what parses holds only lines it can write, and the
// record written back reads again as the same record and writes the same bytes.
#include "fuzz/fuzz_support.h"
#include "tools/publish/build/scan_state.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvane::publish;
    using orvane::fuzz::Check;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<ScanState> state = ParseScanState(bytes);
    if (!state)
        return 0;
    Check(state->gameDir.endsWith(u'/'), "a game folder without its final separator");
    for (auto it = state->files.constBegin(); it != state->files.constEnd(); ++it) {
        Check(IsScannablePath(it.key()), "a path the record cannot write was kept");
        Check(it->size >= 0 && it->modifiedNs >= 0, "a negative size or time was kept");
        Check(!it->crc.isEmpty() && it->crc.size() <= 10, "a CRC-32 not in the manifest's form was kept");
    }
    const QByteArray text = ScanStateText(*state);
    const std::optional<ScanState> again = ParseScanState(text);
    Check(again && *again == *state, "the record written back reads as another record");
    Check(ScanStateText(*again) == text, "writing the record is not stable");
    return 0;
}
