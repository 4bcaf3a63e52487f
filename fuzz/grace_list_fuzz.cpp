// The grace list on arbitrary bytes: every line kept names a path the list may hold, at a time no later
// than now, and the list written back reads again as the same list.
#include "fuzz/fuzz_support.h"
#include "tools/publish/grace/grace.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvane::publish;
    using orvane::fuzz::Check;
    constexpr qint64 Now = 1'800'000'000;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const GraceList list = ParseGraceList(bytes, Now);
    for (auto it = list.constBegin(); it != list.constEnd(); ++it) {
        Check(GracePathProblem(it.key()).isEmpty(), "a path the list may not hold was kept");
        Check(it.value() >= 0 && it.value() <= Now, "a time outside 0..now was kept");
    }
    const QByteArray text = GraceListText(list);
    Check(ParseGraceList(text, Now) == list, "the list written back reads as another list");
    Check(GraceListText(ParseGraceList(text, Now)) == text, "writing the list is not stable");
    return 0;
}
