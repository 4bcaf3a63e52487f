// The resume record on arbitrary bytes: from memory and from a file. Whatever parses is a record whose
// text parses back to itself and names a web address; nothing crashes or reads past the bound.
#include "fuzz/fuzz_support.h"
#include "update/net/resume_record.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using orvane::ResumeRecord;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<ResumeRecord> parsed = ResumeRecord::parse(bytes);
    if (parsed) {
        if (parsed->text() != bytes || parsed->size < 0 || parsed->validator.isEmpty() ||
            !(parsed->url.startsWith(QStringLiteral("http://")) ||
              parsed->url.startsWith(QStringLiteral("https://"))))
            std::abort();
        const std::optional<ResumeRecord> again = ResumeRecord::parse(parsed->text());
        if (!again || again->text() != parsed->text())
            std::abort();
    }
    const QString path = orvane::fuzz::ScratchDir() + QStringLiteral("fuzz.resume.utmp");
    orvane::fuzz::WriteBytes(path, data, size);
    if (ResumeRecord::load(path).has_value() != parsed.has_value())
        std::abort();
    return 0;
}
