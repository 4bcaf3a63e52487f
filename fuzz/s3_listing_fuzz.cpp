// The storage's bucket listing and the list of stale archives on arbitrary bytes: a listing is read or
// refused with Error, never anything else; a stale list reads back the same after it is written.
#include "fuzz/fuzz_support.h"
#include "tools/publish/push/s3_listing.h"
#include "util/errors.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const orvane::publish::ListingPage page = orvane::publish::ParseListingPage(bytes);
        for (const orvane::publish::StoredObject& object : page.objects) {
            if (object.size < 0)
                std::abort();
        }
        if (page.truncated && page.nextToken.isEmpty())
            std::abort();
    } catch (const orvane::Error&) {
    }
    const orvane::publish::StaleArchives stale = orvane::publish::ParseStaleArchives(bytes);
    if (orvane::publish::ParseStaleArchives(orvane::publish::StaleArchivesText(stale)) != stale)
        std::abort();
    return 0;
}
