// SearchPos against a plain left-to-right search as the oracle.
#include "fuzz/fuzz_support.h"
#include "util/text.h"

// Cuts a pattern of up to 15 UTF-16 units and the text from one input, and aborts when the two
// searches disagree.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const int start = data[0] % 8 + 1;
    const std::size_t split = data[1];
    const QString all = orvane::fuzz::Utf16(data + 2, size - 2);
    const qsizetype cut = std::min<qsizetype>(qsizetype(split % 16), all.size());
    const QString pattern = all.left(cut);
    const QString text = all.mid(cut);
    const int found = orvane::SearchPos(start, text, pattern);
    // indexOf would match an empty pattern, SearchPos must answer 0. Index 4 here is 5 there.
    const qsizetype plain = pattern.isEmpty() ? -1 : text.indexOf(pattern, start - 1, Qt::CaseSensitive);
    if (found != (plain < 0 ? 0 : int(plain + 1)))
        std::abort();
    return 0;
}
